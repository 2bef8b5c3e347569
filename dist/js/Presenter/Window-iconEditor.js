// The icon editor: replaces one of a component's icons, or a user's logout or home icon, by a cell of
// an icon set, and tints it. It edits a copy in the icon selector window and writes the result back
// through the model topics on Ok; nothing reaches the model before.
//
// env: {node() -> the wrapper's active node, hide() -> hides through the wrapper, resources() -> the
//   resources controller, publish(topic, args), selector(options) -> {close()} (opens the icon selector
//   window: {title, data: {enableColors, iconColor, iconSelector}, size, ok(result)}), translate(text),
//   width() / height() -> the page's size, log(text)}
function WindowIconEditor(env) {
  this.env = env || {};
  this.copy = undefined;
  this.mode = undefined;
  this.callback = undefined;
  this.window = undefined;
}

WindowIconEditor.DEFAULT_SET = 'ZELIcons';
WindowIconEditor.DEFAULT_CELL = { x: 2, y: 7 };

WindowIconEditor.prototype.tr = function (t) {
  var s = typeof this.env.translate === 'function' ? this.env.translate(t) : t;
  return s || t;
};

WindowIconEditor.prototype.log = function (text) {
  if (typeof this.env.log === 'function') this.env.log(text);
  else console.warn(text);
};

// The icon at column 2, row 7 of the default set.
WindowIconEditor.prototype.defaultIcon = function () {
  var rc = this.env.resources ? this.env.resources() : undefined;
  if (!rc) return undefined;
  var set = rc.getIconsPanById(WindowIconEditor.DEFAULT_SET) || rc.getDefaultIconsPan();
  if (!set) return undefined;
  return rc.getIconsXYfromPan(set, WindowIconEditor.DEFAULT_CELL.x, WindowIconEditor.DEFAULT_CELL.y)[0];
};

WindowIconEditor.isComponent = function (data) {
  return !!data && typeof data.getType === 'function' && typeof data.getParamVal === 'function';
};

WindowIconEditor.isUser = function (data) {
  return !!data && typeof data === 'object' && !WindowIconEditor.isComponent(data) &&
    Object.prototype.hasOwnProperty.call(data, 'logoutIcon') && Object.prototype.hasOwnProperty.call(data, 'homeIcon');
};

WindowIconEditor.prototype.show = function (params, callback) {
  params = params || {};
  var translate = this.tr.bind(this);
  var node = this.env.node ? this.env.node() : undefined;
  var data = node && node.data;
  var name;
  var copy;
  if (WindowIconEditor.isComponent(data)) {
    name = data.getParamVal('name');
    var icons = data.getParamVal('icons');
    var at = String(params.index);
    var found = (Array.isArray(icons) ? icons : []).filter(function (i) { return i && String(i.status) === at; })[0];
    this.mode = 'component';
    if (found) {
      copy = ModelCopy.deep(found);
    } else {
      this.log('icon editor: no icon of status ' + at + ' in ' + (name === undefined ? '' : name));
      var base = this.defaultIcon();
      copy = base ? ModelCopy.merge(base, ModelCopy.deep(params)) : undefined;
    }
  } else if (WindowIconEditor.isUser(data)) {
    name = translate('User');
    this.mode = params.homeIcon ? 'home' : 'logout';
    copy = ModelCopy.deep(this.mode === 'home' ? data.homeIcon : data.logoutIcon);
  } else {
    this.mode = undefined;
    return false;
  }
  if (!copy || typeof copy !== 'object') copy = this.defaultIcon();
  if (!copy) return false;
  if (!copy.color || typeof copy.color !== 'object') copy.color = { R: 255, G: 255, B: 255 };
  this.copy = copy;
  this.callback = callback;
  var self = this;
  var w = this.env.width ? this.env.width() : 700, h = this.env.height ? this.env.height() : 900;
  this.window = this.env.selector({
    title: translate('Icon selector for') + ': ' + (name === undefined || name === null ? '' : String(name)),
    data: { enableColors: !!copy.enableColors, iconColor: ModelCopy.deep(copy.color), iconSelector: ModelCopy.deep(copy) },
    size: { width: Math.min(w, 700), height: Math.min(h, 900) },
    ok: function (result) { self.ok(result); },
    closed: function () { self.closed(); }
  });
  return true;
};

// The chosen icon, colour and enabling go into the copy, then into the model.
WindowIconEditor.prototype.ok = function (result) {
  if (!this.copy) return;
  result = result || {};
  var chosen = result.iconSelector && typeof result.iconSelector === 'object' ? result.iconSelector : {};
  var status = this.copy.status;
  var copy = this.copy;
  Object.keys(chosen).forEach(function (k) {
    if (ModelCopy.isSafeKey(k) && k !== 'status') copy[k] = ModelCopy.deep(chosen[k]);
  });
  if (status !== undefined) copy.status = status;
  copy.enableColors = !!result.enableColors;
  if (result.iconColor && typeof result.iconColor === 'object') copy.color = ModelCopy.deep(result.iconColor);
  var callback = this.callback;
  var node = this.env.node ? this.env.node() : undefined;
  this.writeBack(node, copy);
  this.hideAll();
  if (typeof callback === 'function') callback();
};

WindowIconEditor.prototype.writeBack = function (node, copy) {
  var data = node && node.data;
  var publish = this.env.publish;
  if (this.mode === 'component' && WindowIconEditor.isComponent(data)) {
    var icons = ModelCopy.deep(data.getParamVal('icons'));
    if (!Array.isArray(icons)) icons = [];
    var target = icons.filter(function (i) { return i && String(i.status) === String(copy.status); })[0];
    if (target) ModelCopy.merge(target, copy);
    publish(Topics.of(Topics.MODEL_COMPONENT_PARAMETER, data.id), [data, 'icons', icons]);
    publish(Topics.of(Topics.VIEW_COMPONENT_PARAMETER, data.id), [data, 'icons']);
  } else if ((this.mode === 'home' || this.mode === 'logout') && WindowIconEditor.isUser(data)) {
    var key = this.mode === 'home' ? 'homeIcon' : 'logoutIcon';
    var icon = ModelCopy.merge(ModelCopy.deep(data[key]) || {}, copy);
    publish(Topics.of(Topics.MODEL_USER_PARAMETER, data.id), [data, key, icon]);
    publish(Topics.of(Topics.VIEW_USER_PARAMETER, data.id), [data, key]);
  }
};

// Hides through the wrapper (which clears its active node) when it is there.
WindowIconEditor.prototype.hideAll = function () {
  if (typeof this.env.hide === 'function') this.env.hide();
  else this.hide();
};

WindowIconEditor.prototype.hide = function () {
  var w = this.window;
  this.window = undefined;
  this.copy = undefined;
  this.mode = undefined;
  this.callback = undefined;
  if (w) w.close();
};

// The selector closed without Ok.
WindowIconEditor.prototype.closed = function () {
  if (this.window) this.hideAll();
};

WindowIconEditor.prototype.isOpen = function () { return !!this.window; };

// The editor's copy while it is open.
WindowIconEditor.prototype.workingCopy = function () { return this.copy; };

// "MQTT/API public component references": the tree of components published to MQTT/API clients with
// their topics (the format with "%COMPONENT%" replaced by the path of texts), and the topic format.
// Closing the window stores both in the project's MQTT topics.
var export_public_components = (function () {
  'use strict';
  var NS = '.mqtttopics';
  var HINT = 'halvec/%PREFIX%/%COMPONENT%/%ACTION%';

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function translate(t) { return typeof window._D === 'function' ? window._D(t) : t; }

  // Plain items {id, type, text, topic, items} of a stored tree (its first entry's items).
  function readTree(tree) {
    var item = function (e) {
      if (!e || typeof e !== 'object') return null;
      var out = { id: str(e.id), type: e.type === 'group' ? 'group' : 'component', text: str(e.text), topic: str(e.topic), items: [] };
      (Array.isArray(e.items) ? e.items : []).forEach(function (c) { var x = item(c); if (x) out.items.push(x); });
      return out;
    };
    var first = Array.isArray(tree) ? tree[0] : undefined;
    return first && Array.isArray(first.items) ? first.items.map(item).filter(Boolean) : [];
  }

  function topicOf(format, names) { return str(format).split('%COMPONENT%').join(names.join('.')); }

  // Topics of every component item, by the path of texts below the root.
  function retopic(items, format, above) {
    items.forEach(function (it) {
      var names = (above || []).concat([it.text]);
      if (it.type === 'component') it.topic = topicOf(format, names);
      retopic(it.items, format, names);
    });
  }

  // Items of a component and its descendants: groups keep their children, components are leaves
  // with their own children after them.
  function itemsOf(node) {
    var c = node.data;
    var isGroup = c.getType() === 'group';
    var it = { id: str(c.UId), type: isGroup ? 'group' : 'component', text: str(c.getParamVal('name')), topic: '', items: [] };
    var kids = [];
    node.children.forEach(function (child) { kids.push.apply(kids, itemsOf(child)); });
    if (isGroup) { it.items = kids; return [it]; }
    return [it].concat(kids);
  }

  // The stored form: one root entry whose items are the tree, each item with a hidden parentNode.
  function toStored(items) {
    var root = { id: 'root', type: 'group', text: 'root', items: JSON.parse(JSON.stringify(items)) };
    var link = function (list, parent) {
      list.forEach(function (it) {
        Object.defineProperty(it, 'parentNode', { value: function () { return parent; }, enumerable: false });
        link(it.items, it);
      });
    };
    link(root.items, undefined);
    return [root];
  }

  // The window in `el`. env: {model, selected() -> node or undefined}.
  function Wizard(el, env) {
    var $ = window.jQuery;
    this.$el = $(el);
    this.env = env;
    var topics = env.model.MQTT_Topics;
    this.format = str(topics.getFormat());
    this.items = readTree(topics.getTree());
    this.selected = null;
    var $root = $('<div class="mqtt-topics"></div>');
    var $tabs = $('<div class="mq-tabs"></div>').append(
      $('<button type="button" class="mq-tab mq-tab-components mq-active"></button>').text(translate('Components')),
      $('<button type="button" class="mq-tab mq-tab-configuration"></button>').text(translate('Configuration')));
    var $components = $('<div class="mq-page mq-components"></div>').append(
      $('<div class="mq-tools"></div>').append($('<button type="button" class="k-button mq-add"></button>').text(translate('Add components'))),
      $('<div class="mq-body"></div>').append('<ul class="mq-tree" tabindex="0"></ul>',
        $('<div class="mq-topic"></div>').append($('<label></label>').text(translate('Topic')), '<div class="mq-topic-text"></div>')));
    var $config = $('<div class="mq-page mq-configuration" style="display:none"></div>').append(
      $('<div class="form-row"></div>').append($('<label class="form-label"></label>').text(translate('Topic format')),
        $('<input type="text" class="mq-format">').attr('placeholder', HINT).val(this.format)));
    $root.append($tabs, $components, $config, '<div class="mq-menu" style="display:none"></div>');
    this.$el.empty().append($root);
    var self = this;
    this.$el.on('click' + NS, '.mq-tab', function () {
      var comps = $(this).hasClass('mq-tab-components');
      self.$el.find('.mq-tab').removeClass('mq-active');
      $(this).addClass('mq-active');
      self.$el.find('.mq-components').toggle(comps);
      self.$el.find('.mq-configuration').toggle(!comps);
    });
    this.$el.on('click' + NS, '.mq-add', function () { self.addSelected(); });
    this.$el.on('input' + NS, '.mq-format', function () { self.format = this.value; self.render(); });
    this.$el.on('click' + NS, '.mq-tree .mq-item', function (e) { e.stopPropagation(); self.select(this.getAttribute('data-path')); });
    this.$el.on('contextmenu' + NS, '.mq-tree .mq-item', function (e) {
      e.preventDefault();
      e.stopPropagation();
      self.select(this.getAttribute('data-path'));
      self.menu(e.clientX, e.clientY);
    });
    this.$el.on('keydown' + NS, '.mq-tree', function (e) { if (e.key === 'F2' && self.selected) self.edit(); });
    this.$el.on('click' + NS, '.mq-menu [data-action]', function () {
      var a = this.getAttribute('data-action');
      self.$el.find('.mq-menu').hide();
      if (a === 'remove') self.removeSelected();
      else if (a === 'group') self.addGroup();
    });
    this.render();
  }

  Wizard.prototype.at = function (path) {
    if (path === null || path === undefined || path === '') return null;
    var list = this.items, it = null;
    String(path).split('.').forEach(function (i) { it = list && list[Number(i)]; list = it ? it.items : null; });
    return it || null;
  };

  Wizard.prototype.listOf = function (path) {
    var parts = String(path).split('.');
    var parent = parts.length > 1 ? this.at(parts.slice(0, -1).join('.')) : null;
    return { list: parent ? parent.items : this.items, index: Number(parts[parts.length - 1]) };
  };

  Wizard.prototype.render = function () {
    var $ = window.jQuery, self = this;
    retopic(this.items, this.format);
    var draw = function (list, prefix) {
      var $ul = $('<ul></ul>');
      list.forEach(function (it, i) {
        var path = prefix === '' ? String(i) : prefix + '.' + i;
        var $li = $('<li></li>');
        $li.append($('<span class="mq-item"></span>').attr('data-path', path).addClass('mq-' + it.type)
          .toggleClass('mq-selected', path === self.selected).text(it.text));
        if (it.items.length) $li.append(draw(it.items, path));
        $ul.append($li);
      });
      return $ul;
    };
    this.$el.find('.mq-tree').empty().append(draw(this.items, '').children());
    var sel = this.at(this.selected);
    this.$el.find('.mq-topic-text').text(sel && sel.type === 'component' ? sel.topic : '');
  };

  Wizard.prototype.select = function (path) { this.selected = path; this.render(); };

  // The component selected in the Components tab, with its descendants.
  Wizard.prototype.addSelected = function () {
    var node = this.env.selected();
    if (!node || !node.data) return false;
    var target = this.at(this.selected);
    var into = target && target.type === 'group' ? target.items : this.items;
    into.push.apply(into, itemsOf(node));
    this.render();
    return true;
  };

  Wizard.prototype.addGroup = function () {
    var target = this.at(this.selected);
    var into = target && target.type === 'group' ? target.items : this.items;
    into.push({ id: '', type: 'group', text: translate('New group'), topic: '', items: [] });
    this.render();
  };

  Wizard.prototype.removeSelected = function () {
    if (!this.at(this.selected)) return;
    var at = this.listOf(this.selected);
    at.list.splice(at.index, 1);
    this.selected = null;
    this.render();
  };

  Wizard.prototype.menu = function (x, y) {
    var $ = window.jQuery;
    var $m = this.$el.find('.mq-menu').empty().css({ position: 'fixed', left: x, top: y }).show();
    $m.append($('<div class="mq-menu-item" data-action="remove"></div>').text(translate('Remove')),
      $('<div class="mq-menu-item" data-action="group"></div>').text(translate('Add group')));
  };

  // F2: a small "Edit" window for the entry's text.
  Wizard.prototype.edit = function () {
    var $ = window.jQuery, self = this;
    var it = this.at(this.selected);
    if (!it) return null;
    var $d = $('<div class="mq-edit"></div>').append($('<input type="text" class="mq-edit-text">').val(it.text));
    var done = function () {
      var v = $d.find('.mq-edit-text').val().trim();
      if (v !== '') it.text = v;
      $d.dialog('destroy').remove();
      self.render();
    };
    $d.on('keydown' + NS, '.mq-edit-text', function (e) { if (e.key === 'Enter') done(); });
    $d.dialog({ modal: true, title: translate('Edit'), width: 320,
      buttons: [{ text: translate('Ok'), click: done }, { text: translate('Cancel'), click: function () { $d.dialog('destroy').remove(); } }] });
    return $d;
  };

  Wizard.prototype.store = function () {
    var topics = this.env.model.MQTT_Topics;
    retopic(this.items, this.format);
    topics.setFormat(this.format);
    topics.setTree(toStored(this.items));
  };

  Wizard.prototype.destroy = function () { this.$el.off(NS).empty(); };

  function mount(el) {
    var $ = window.jQuery;
    var old = $(el).data('mqttTopics');
    if (old) old.destroy();
    var w = new Wizard(el, { model: window.zelManager, selected: function () { return window.zelManager.getSelectComponent(); } });
    $(el).data('mqttTopics', w);
    return w;
  }

  return { Wizard: Wizard, mount: mount, readTree: readTree, HINT: HINT };
})();

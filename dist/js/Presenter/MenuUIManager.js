// The context menus (presenter.menu): the components tree's, the gateway list's and the interface
// editor's, read from menu/contextmenu/ when the document is ready and translated once. One menu
// shows at a time; the node it acts on is kept on its entries while it is open. Group files
// (".zmg") are written and read here.
//
// env: {window, presenter, model (the model namespace), QT, translate (_D), read(path) -> text, selection
// (TreeSelection), nav (KeyboardNav), tree() (the mounted components tree), editor() (the interface editor,
// whose menu_<command> runs an entry of its menu), gatewayRequests (GatewayRequests)}
function MenuUIManager(env) {
  this.env = env;
  this.win = env.window;
  this.m_currentMenu = undefined;
  this.menus = {};
  this.clipboardGateway = undefined;
  var self = this;
  if (this.win.jQuery) this.win.jQuery(function () { self.load(); });
}

MenuUIManager.NS = '.contextmenu';
MenuUIManager.FILES = { tree: 'menu/contextmenu/tree.html', gateways: 'menu/contextmenu/gateways.html',
  editor: 'menu/contextmenu/editor.html' };
MenuUIManager.REFRESH_PROTOCOLS = ['ksenia', 'matter', 'zigbee3', 'snmp', 'ocpp'];
MenuUIManager.GROUP_FILTER_SAVE = 'ZELManager group (*.zmg)';
MenuUIManager.GROUP_FILTER_OPEN = 'Halvec Manager Groups (*.zmg)';
MenuUIManager.GROUP_UNREADABLE = "Can't read the group file";
MenuUIManager.REMOVE_GATEWAY = 'Selected gateway will be removed. Continue?';
MenuUIManager.NO_NAME_KEYS = ['__proto__', 'constructor', 'prototype'];

MenuUIManager.prototype.load = function () {
  var self = this;
  var doc = this.win.document;
  if (this.loaded) return;
  this.loaded = true;
  Object.keys(MenuUIManager.FILES).forEach(function (name) {
    var text = self.env.read(MenuUIManager.FILES[name]);
    if (!text) {
      console.warn('context menu ' + MenuUIManager.FILES[name] + ' is missing');
      return;
    }
    // our own asset, parsed in an inert document
    var inert = doc.implementation.createHTMLDocument('');
    inert.body.innerHTML = text;
    var ul = inert.body.querySelector('ul');
    if (!ul) return;
    ul = doc.importNode(ul, true);
    ul.classList.add('cm-hidden');
    var dict = self.env.presenter.application && self.env.presenter.application.Dictionary;
    if (dict) dict.translatePage(ul);
    doc.body.appendChild(ul);
    self.menus[name] = ul;
  });
  this.bind();
};

MenuUIManager.prototype.bind = function () {
  var self = this;
  var $ = this.win.jQuery;
  var $doc = $(this.win.document);
  var ns = MenuUIManager.NS;
  $doc.on('contextmenu' + ns, '#componentscontainer', function (e) {
    e.preventDefault();
    self.openTree(e.target, e);
  });
  $doc.on('contextmenu' + ns, '#mygateways', function (e) {
    e.preventDefault();
    self.openGateways(e.target, e);
  });
  Object.keys(this.menus).forEach(function (name) {
    var $m = $(self.menus[name]);
    $m.on('mousedown' + ns, function (e) { e.preventDefault(); });
    $m.on('click' + ns, 'li.cm-entry > a', function (e) {
      e.preventDefault();
      var li = this.parentNode;
      if (li.classList.contains('cm-disabled')) return;
      self.deselectCurrentMenu();
      self.choose(name, li);
    });
    $m.on('keydown' + ns, function (e) { self.key(e); });
  });
  $doc.on('mousedown' + ns, function (e) {
    if (self.m_currentMenu && !self.m_currentMenu.contains(e.target)) self.deselectCurrentMenu();
  });
  this.$doc = $doc;
};

// Shows a context menu at the event's point and hides the one shown before; a second call for the
// shown menu closes it, and so does a disabled menu.
MenuUIManager.prototype.selectCurrentMenu = function (menu, event) {
  var el = menu && menu.jquery ? menu[0] : menu;
  if (this.m_currentMenu && this.m_currentMenu === el) {
    this.deselectCurrentMenu();
    return;
  }
  this.deselectCurrentMenu();
  // one menu at a time: the menu bar's closes
  if (this.win.mainmenu) this.win.mainmenu.deselectCurrentMenu();
  if (!el || el.classList.contains('cm-disabled')) return;
  this.tidy(el);
  el.classList.remove('cm-hidden');
  var x = event && typeof event.clientX === 'number' ? event.clientX : 0;
  var y = event && typeof event.clientY === 'number' ? event.clientY : 0;
  var w = this.win;
  el.style.left = x + 'px';
  el.style.top = y + 'px';
  var r = el.getBoundingClientRect();
  if (r.right > w.innerWidth - 4) el.style.left = Math.max(4, w.innerWidth - 4 - r.width) + 'px';
  if (r.bottom > w.innerHeight - 4) el.style.top = Math.max(4, w.innerHeight - 4 - r.height) + 'px';
  this.m_currentMenu = el;
  this.before = w.document.activeElement;
  if (event && event.fromKeyboard) this.focus(el, 'first');
};

MenuUIManager.prototype.deselectCurrentMenu = function () {
  if (!this.m_currentMenu) return;
  this.m_currentMenu.classList.add('cm-hidden');
  this.m_currentMenu = undefined;
};

MenuUIManager.usable = function (li) {
  return li.classList.contains('cm-entry') && !li.classList.contains('cm-hidden') && !li.classList.contains('cm-disabled');
};

MenuUIManager.prototype.tidy = function (ul) {
  var items = Array.prototype.slice.call(ul.children);
  var visible = function (x) { return !x.classList.contains('cm-sep') && !x.classList.contains('cm-hidden'); };
  var seen = false;
  items.forEach(function (li, i) {
    if (!li.classList.contains('cm-sep')) {
      if (visible(li)) seen = true;
      return;
    }
    li.classList.toggle('cm-hidden', !(seen && items.slice(i + 1).some(visible)));
    seen = false;
  });
};

MenuUIManager.prototype.focus = function (ul, where) {
  var items = Array.prototype.filter.call(ul.children, MenuUIManager.usable);
  var li = where === 'last' ? items[items.length - 1] : items[0];
  if (li) li.firstChild.focus();
};

MenuUIManager.prototype.key = function (e) {
  var ul = this.m_currentMenu;
  if (!ul) return;
  var items = Array.prototype.filter.call(ul.children, MenuUIManager.usable);
  var li = e.target.closest ? e.target.closest('li') : null;
  var i = items.indexOf(li);
  var go = function (x) { if (x) x.firstChild.focus(); };
  var handled = true;
  switch (e.key) {
    case 'ArrowDown': go(items[(i + 1) % items.length]); break;
    case 'ArrowUp': go(items[(i - 1 + items.length) % items.length]); break;
    case 'Home': go(items[0]); break;
    case 'End': go(items[items.length - 1]); break;
    case 'Enter': case ' ':
      if (li && MenuUIManager.usable(li)) li.firstChild.click();
      break;
    case 'Escape': case 'Tab': {
      var back = this.before;
      this.deselectCurrentMenu();
      if (back && back.isConnected) back.focus();
      break;
    }
    default: handled = false;
  }
  if (handled) {
    e.preventDefault();
    e.stopPropagation();
  }
};

MenuUIManager.set = function (ul, cls, enabled, shown) {
  Array.prototype.forEach.call(ul.querySelectorAll('.' + cls), function (li) {
    li.classList.toggle('cm-disabled', !enabled);
    if (shown !== undefined) li.classList.toggle('cm-hidden', !shown);
    if (li.firstChild) li.firstChild.setAttribute('aria-disabled', enabled ? 'false' : 'true');
  });
};

// ---- the model side ------------------------------------------------------------------------

MenuUIManager.prototype.project = function () { return this.env.model.instance; };
MenuUIManager.prototype.app = function () { return this.env.presenter.application; };

MenuUIManager.prototype.nodeOfRow = function (target) {
  var row = target && target.closest ? target.closest('[id^="component_"]') : null;
  if (!row) return undefined;
  var found;
  var m = this.project();
  if (m) m.walkComponents(function (n) { if (!found && n.data.id === row.id) found = n; });
  return found;
};

MenuUIManager.prototype.nodeOfCard = function (target) {
  var card = target && target.closest ? target.closest('[id^="gateway_"]') : null;
  if (!card) return undefined;
  var m = this.project();
  return m ? m.getGateways().filter(function (n) { return n.data.id === card.id; })[0] : undefined;
};

MenuUIManager.prototype.selection = function () { return this.env.selection; };

// Components tab: always; the editor's side panel: only with the program's interfaceTreeEditing.
MenuUIManager.prototype.treeEditable = function () { return this.app().isTreeEditable() === true; };

MenuUIManager.prototype.clipboardHasComponents = function () { return this.app().getCopiedComponentTrees().length > 0; };

MenuUIManager.isSpecial = function (node) {
  var v = node && node.data instanceof Component ? node.data.getParamVal('special') : undefined;
  return v !== undefined && v !== null && v !== '';
};

MenuUIManager.prototype.openTree = function (target, event) {
  var ul = this.menus.tree;
  if (!ul) return;
  var node = this.nodeOfRow(target);
  var sel = this.selection();
  var inSet = !!node && !!sel && sel.count() > 1 && sel.has(node);
  var app = this.app();
  if (node && !inSet) {
    sel.clear();
    app.selectComponent(node);
  }
  var editable = this.treeEditable();
  var locked = node ? app.isComponentNameLocked(node) : false;
  var isGroup = !!node && node.data.type === 'group';
  MenuUIManager.set(ul, 'cm-add-group', editable);
  MenuUIManager.set(ul, 'cm-remove', !!node && editable);
  MenuUIManager.set(ul, 'cm-rename', !!node && !inSet && !MenuUIManager.isSpecial(node) && !locked && editable);
  MenuUIManager.set(ul, 'cm-copy', !!node && editable);
  MenuUIManager.set(ul, 'cm-paste', this.clipboardHasComponents() && editable);
  MenuUIManager.set(ul, 'cm-export-group', isGroup && !inSet);
  MenuUIManager.set(ul, 'cm-import-group', editable);
  MenuUIManager.set(ul, 'cm-expand-all', true);
  MenuUIManager.set(ul, 'cm-collapse-all', true);
  this.target = { node: node, inSet: inSet };
  if (this.m_currentMenu === ul) this.deselectCurrentMenu();
  this.selectCurrentMenu(ul, event);
};

MenuUIManager.prototype.openGateways = function (target, event) {
  var ul = this.menus.gateways;
  if (!ul) return;
  var node = this.nodeOfCard(target);
  var usable = !!node && !node.data.isSpecial();
  var protocol = node ? node.data.getProtocol() : undefined;
  MenuUIManager.set(ul, 'cm-add-gateway', true);
  MenuUIManager.set(ul, 'cm-remove-gateway', usable);
  Array.prototype.forEach.call(ul.querySelectorAll('.cm-refresh'), function (li) {
    var mine = !!node && li.getAttribute('protocol') === protocol;
    li.classList.toggle('cm-hidden', !mine);
    li.classList.toggle('cm-disabled', !mine);
  });
  MenuUIManager.set(ul, 'cm-duplicate', usable);
  MenuUIManager.set(ul, 'cm-copy', usable);
  MenuUIManager.set(ul, 'cm-paste', !!this.clipboardGateway);
  this.target = { gateway: node };
  if (this.m_currentMenu === ul) this.deselectCurrentMenu();
  this.selectCurrentMenu(ul, event);
};

// The entries of the tree's and the gateway list's menus by their command: (manager, target) -> result.
MenuUIManager.COMMANDS = {
  tree: {
    add_group: function (m) {
      var g = m.app().addComponent('group');
      if (g) m.app().selectComponent(g);
      return g;
    },
    remove: function (m, t) { return t.inSet ? m.selection().removeAll() : m.app().removeComponent(t.node, true); },
    rename: function (m, t) { m.win.setTimeout(function () { m.env.nav.rename(t.node); }, 1); },
    copy: function (m, t) { return t.inSet ? m.app().copyComponents(m.selection().roots()) : m.app().copyComponent(t.node); },
    paste: function (m) { return m.selection().paste(undefined); },
    export_group: function (m, t) { return m.exportGroup(t.node); },
    import_group: function (m) { return m.importGroup(); },
    expand_all: function (m) { return m.env.tree().setAllOpen(true); },
    collapse_all: function (m) { return m.env.tree().setAllOpen(false); }
  },
  gateways: {
    add_gateway: function (m) {
      var gw = m.app().addGateway({});
      if (gw) m.app().selectGateway(gw);
      return gw;
    },
    remove_gateway: function (m, t) {
      return m.confirm(MenuUIManager.REMOVE_GATEWAY, function () { m.app().removeGateway(t.gateway); });
    },
    refresh_components: function (m, t) { return m.env.gatewayRequests.refreshComponents(t.gateway); },
    duplicate_gateway: function (m, t) { return m.addGatewayCopy(MenuUIManager.gatewayCopy(t.gateway)); },
    copy_gateway: function (m, t) {
      m.clipboardGateway = MenuUIManager.gatewayCopy(t.gateway);
      return m.clipboardGateway;
    },
    paste_gateway: function (m) { return m.addGatewayCopy(m.clipboardGateway && JSON.parse(JSON.stringify(m.clipboardGateway))); }
  }
};

// An entry of a menu chosen; the editor's entries are the editor's own menu_<command> operations.
MenuUIManager.prototype.choose = function (name, li) {
  var command = li.getAttribute('command');
  if (name === 'editor') return this.env.editor()['menu_' + command]();
  var table = MenuUIManager.COMMANDS[name];
  if (!table || !Object.prototype.hasOwnProperty.call(table, command)) throw new Error('menu: unknown command ' + command);
  return table[command](this, this.target || {});
};

MenuUIManager.prototype.confirm = function (text, ok) {
  this.win.zelConfirm(this.env.translate(text), ok);
};

// The gateway's JSON without its UId.
MenuUIManager.gatewayCopy = function (node) {
  if (!node) return undefined;
  var rec = JSON.parse(JSON.stringify(node.data.encodeJSON()));
  delete rec.UId;
  return rec;
};

MenuUIManager.prototype.addGatewayCopy = function (rec) {
  if (!rec) return undefined;
  var gw = this.app().addGateway(rec);
  if (gw) this.app().selectGateway(gw);
  return gw;
};

// ---- group files ---------------------------------------------------------------------------

// The records of a group subtree, parents before children, each without children.
MenuUIManager.groupRecords = function (node) {
  var out = [];
  (function walk(n) {
    var rec = n.data.encodeJSON();
    delete rec.children;
    out.push(rec);
    n.children.forEach(walk);
  })(node);
  return out;
};

// The trees of a group file's array (the presenter's rebuild by parentUId); anything but an array is refused.
MenuUIManager.groupTrees = function (list) {
  if (!Array.isArray(list)) throw new Error('not a group file');
  return Presenter.componentTrees(list);
};

MenuUIManager.prototype.projectsDir = function () {
  var p = this.env.presenter.preferences;
  var dir = p ? p.getParameter('projectsDir') : '';
  return typeof dir === 'string' ? dir : '';
};

MenuUIManager.prototype.exportGroup = function (node) {
  if (!node) return undefined;
  var self = this;
  var QT = this.env.QT;
  var text = JSON.stringify(MenuUIManager.groupRecords(node));
  return Promise.resolve(QT.getSaveFileName(this.env.translate('Save Group'), this.projectsDir(), MenuUIManager.GROUP_FILTER_SAVE))
    .then(function (path) {
      if (!path) return false;
      if (!/\.zmg$/i.test(path)) path += '.zmg';
      if (QT.writeFileAbsolute(path, text) !== true) throw new Error('write ' + path);
      return path;
    }).catch(function (e) {
      console.error('Export group failed:', e);
      self.alert("Can't save the group file");
      return false;
    });
};

MenuUIManager.prototype.importGroup = function () {
  var self = this;
  var QT = this.env.QT;
  return Promise.resolve(QT.getOpenFileName(this.env.translate('Import group'), this.projectsDir(), MenuUIManager.GROUP_FILTER_OPEN))
    .then(function (path) {
      if (!path) return undefined;
      var trees;
      try {
        trees = MenuUIManager.groupTrees(JSON.parse(QT.readAbsoluteFile(path)));
      } catch (e) {
        console.error('Import group failed:', path, e);
        self.alert(MenuUIManager.GROUP_UNREADABLE);
        return undefined;
      }
      return self.importTrees(trees);
    });
};

MenuUIManager.prototype.importTrees = function (trees) {
  if (!trees || !trees.length) return undefined;
  var nodes = this.app().importComponentTrees(trees, undefined);
  if (Array.isArray(nodes) && nodes.length) {
    if (nodes.length > 1) this.selection().set(nodes);
    else this.app().selectComponent(nodes[nodes.length - 1]);
  }
  return nodes;
};

MenuUIManager.prototype.alert = function (text) {
  this.win.zelAlert(this.env.translate(text));
};

MenuUIManager.prototype.destroy = function () {
  var $ = this.win.jQuery;
  if (this.$doc) this.$doc.off(MenuUIManager.NS);
  Object.keys(this.menus).forEach(function (k) { $(this.menus[k]).off(MenuUIManager.NS).remove(); }, this);
  this.menus = {};
  this.m_currentMenu = undefined;
};

// "MQTT/API public component references": the tree of components published to MQTT/API clients with
// their topics (the format with "%COMPONENT%" replaced by the path of texts), and the topic format.
// The tree is a jsTree; closing the window stores both in the project's MQTT topics.
var export_public_components = (function () {
  'use strict';
  var NS = '.mqtttopics';
  var HINT = 'halvec/%PREFIX%/%COMPONENT%/%ACTION%';

  function str(v) { return v === undefined || v === null ? '' : String(v); }
  function translate(t) { return typeof window._D === 'function' ? window._D(t) : t; }
  function esc(t) { return window.pageUtils.escapeHtml(str(t)); }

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
    this.seq = 0;
    var topics = env.model.MQTT_Topics;
    this.format = str(topics.getFormat());
    var $root = $('<div class="mqtt-topics"></div>');
    var $tabs = $('<div class="mq-tabs"></div>').append(
      $('<button type="button" class="mq-tab mq-tab-components mq-active"></button>').text(translate('Components')),
      $('<button type="button" class="mq-tab mq-tab-configuration"></button>').text(translate('Configuration')));
    var $components = $('<div class="mq-page mq-components"></div>').append(
      $('<div class="mq-tools"></div>').append($('<button type="button" class="k-button mq-add"></button>').text(translate('Add components'))),
      $('<div class="mq-body"></div>').append('<div class="mq-tree"></div>',
        $('<div class="mq-topic"></div>').append($('<label></label>').text(translate('Topic')), '<div class="mq-topic-text"></div>')));
    var $config = $('<div class="mq-page mq-configuration" style="display:none"></div>').append(
      $('<div class="form-row"></div>').append($('<label class="form-label"></label>').text(translate('Topic format')),
        $('<input type="text" class="mq-format">').attr('placeholder', HINT).val(this.format)));
    $root.append($tabs, $components, $config);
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
    this.$el.on('input' + NS, '.mq-format', function () { self.format = this.value; self.showTopic(); });
    this.$tree = this.$el.find('.mq-tree');
    this.$tree.jstree({
      core: {
        data: this.nodes(readTree(topics.getTree())),
        check_callback: true,
        multiple: false,
        worker: false,
        themes: { name: 'default', dots: true },
        // F2 opens the "Edit" window instead of the tree's own editor
        keyboard: { f2: function (e) { e.preventDefault(); self.edit(); } }
      },
      plugins: ['contextmenu'],
      contextmenu: {
        select_node: true,
        items: function (node) {
          return {
            remove: { label: esc(translate('Remove')), action: function () { self.remove(node.id); } },
            group: { label: esc(translate('Add group')), action: function () { self.addGroup(node.id); } }
          };
        }
      }
    });
    this.tree = this.$tree.jstree(true);
    this.$tree.on('changed.jstree' + NS, function () { self.showTopic(); });
  }

  // jsTree nodes of items: texts escaped (the tree shows its texts as markup), the item in `data`.
  Wizard.prototype.nodes = function (items) {
    var self = this;
    return items.map(function (it) {
      var group = it.type === 'group';
      return { id: 'mq-' + (++self.seq), text: esc(it.text), icon: group ? true : 'jstree-file', state: { opened: true },
        a_attr: { 'class': 'mq-item mq-' + it.type }, data: { uid: it.id, type: it.type, text: it.text },
        children: self.nodes(it.items) };
    });
  };

  Wizard.prototype.selectedNode = function () {
    var sel = this.tree.get_selected(true);
    return sel.length ? sel[0] : null;
  };

  // The raw texts from the tree's root down to the node.
  Wizard.prototype.names = function (node) {
    var t = this.tree;
    return node.parents.slice().reverse().filter(function (id) { return id !== '#'; })
      .map(function (id) { return t.get_node(id).data.text; }).concat([node.data.text]);
  };

  Wizard.prototype.showTopic = function () {
    var node = this.selectedNode();
    this.$el.find('.mq-topic-text').text(node && node.data.type === 'component' ? topicOf(this.format, this.names(node)) : '');
  };

  // Where new entries go: into the group given (or selected), else at the root.
  Wizard.prototype.target = function (id) {
    var node = id ? this.tree.get_node(id) : this.selectedNode();
    return node && node.data && node.data.type === 'group' ? node.id : '#';
  };

  // The component selected in the Components tab, with its descendants.
  Wizard.prototype.addSelected = function () {
    var node = this.env.selected();
    if (!node || !node.data) return false;
    var t = this.tree, into = this.target();
    this.nodes(itemsOf(node)).forEach(function (n) { t.create_node(into, n, 'last'); });
    if (into !== '#') t.open_node(into);
    return true;
  };

  Wizard.prototype.addGroup = function (id) {
    var into = this.target(id);
    var text = translate('New group');
    var made = this.tree.create_node(into, this.nodes([{ id: '', type: 'group', text: text, items: [] }])[0], 'last');
    if (into !== '#') this.tree.open_node(into);
    return made;
  };

  Wizard.prototype.remove = function (id) {
    var node = this.tree.get_node(id);
    if (!node || node.id === '#') return;
    this.tree.delete_node(node);
    this.showTopic();
  };


  // F2: a small "Edit" window for the selected entry's text.
  Wizard.prototype.edit = function () {
    var $ = window.jQuery, self = this;
    var node = this.selectedNode();
    if (!node) return null;
    this.$edit = $('<div class="mq-edit"></div>').append($('<input type="text" class="mq-edit-text">').val(node.data.text));
    var $d = this.$edit;
    var close = function () { $d.off(NS).dialog('destroy').remove(); if (self.$edit === $d) self.$edit = null; };
    var done = function () {
      var v = str($d.find('.mq-edit-text').val()).trim();
      var n = self.tree.get_node(node.id);
      if (v !== '' && n) {
        n.data.text = v;
        self.tree.rename_node(n, esc(v));
      }
      close();
      self.showTopic();
    };
    $d.on('keydown' + NS, '.mq-edit-text', function (e) { if (e.key === 'Enter') done(); });
    $d.dialog({ modal: true, title: translate('Edit'), width: 320,
      buttons: [{ text: translate('Ok'), click: done }, { text: translate('Cancel'), click: close }],
      close: function () { if ($d.parent().length) close(); } });
    Window.raiseDialog($d);
    return $d;
  };

  // The tree as plain items, with the topics of the format.
  Wizard.prototype.items = function () {
    var t = this.tree;
    var walk = function (ids) {
      return ids.map(function (id) {
        var n = t.get_node(id);
        return { id: str(n.data.uid), type: n.data.type, text: str(n.data.text), topic: '', items: walk(n.children) };
      });
    };
    var items = walk(t.get_node('#').children);
    retopic(items, this.format);
    return items;
  };

  Wizard.prototype.store = function () {
    var topics = this.env.model.MQTT_Topics;
    var items = this.items();
    topics.setFormat(this.format);
    topics.setTree(toStored(items));
  };

  // The tree goes with its context menu (jsTree's own teardown).
  Wizard.prototype.destroy = function () {
    if (this.$edit) { this.$edit.off(NS).dialog('destroy').remove(); this.$edit = null; }
    if (this.$tree) {
      this.$tree.off(NS);
      if (this.$tree.jstree(true)) this.$tree.jstree('destroy');
      this.$tree = null;
      this.tree = null;
    }
    this.$el.off(NS).empty();
  };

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

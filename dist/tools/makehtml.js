// Tools > Scripts > Make HTML: a small mobile web page of the selected user's interface, with its
// style sheet and socket script inline, written to "zel.php" in the storage folder and copied to the
// server. Names from the project enter the page escaped, in text and attributes alike.
var makehtml = (function () {
  'use strict';

  var MakeHtml = {};

  MakeHtml.FILE = 'zel.php';
  MakeHtml.CSS = 'tools/makehtml.css';
  MakeHtml.SOCKET = 'tools/makehtml_ws.js';
  MakeHtml.RESOURCES = [
    '<link rel="stylesheet" href="./web_resources/jquery.mobile-1.4.5.min.css">',
    '<script src="./web_resources/jquery-1.11.1.min.js"></script>',
    '<script src="./web_resources/jquery.mobile-1.4.5.min.js"></script>'
  ];
  // Component type -> control kind.
  MakeHtml.CONTROLS = { 'switch': 'flip', 'info-color': 'flip', info: 'label', slider: 'range', pulse: 'button', scenario: 'button' };

  MakeHtml.escape = function (text) {
    return String(text === undefined || text === null ? '' : text).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  };

  // Inline text of a style sheet or script cannot close its own element.
  MakeHtml.inline = function (text, tag) {
    return String(text || '').replace(new RegExp('</(' + tag + ')', 'gi'), '<\\/$1');
  };

  MakeHtml.parent = function (e) {
    var p = e.parentUid !== undefined ? e.parentUid : e.parentUId;
    return p === undefined || p === null || p === '' ? null : String(p);
  };

  // The page's HTML. ui: the user's interface list (flat, parents before children);
  // component(uid) -> {type, name} or undefined; css, socket: the inline texts.
  MakeHtml.build = function (ui, component, css, socket) {
    var esc = MakeHtml.escape;
    var list = (Array.isArray(ui) ? ui : []).filter(function (e) { return e && typeof e === 'object'; });
    var kids = Object.create(null);
    var tops = [];
    list.forEach(function (e) {
      var p = MakeHtml.parent(e);
      if (p === null) tops.push(e);
      else (kids[p] = kids[p] || []).push(e);
    });
    var childrenOf = function (e) { return kids[String(e.UId)] || []; };
    var n = 0;
    var next = function () { return 'zel-page-' + (++n); };
    var page = function (id, title, back, body) {
      return '<div data-role="page" id="' + id + '">' +
        '<div data-role="header">' + (back ? '<a href="#' + back + '" data-rel="back" data-icon="back">Back</a>' : '') +
        '<h1>' + esc(title) + '</h1></div><div role="main" class="ui-content">' + body + '</div></div>';
    };
    var links = function (items) {
      return '<ul data-role="listview" data-inset="true">' + items.map(function (x) {
        return '<li><a href="#' + x.id + '">' + esc(x.name) + '</a></li>';
      }).join('') + '</ul>';
    };
    var controls = function (items) {
      return items.map(function (e) { return MakeHtml.control(e, component(e.referenceUId)); }).join('');
    };
    var mainId = next();
    var rest = [];
    // A first child at the component level makes the top element a control page itself.
    var mainLinks = tops.map(function (top) {
      var children = childrenOf(top);
      var id = next();
      if (children[0] && children[0].UILevel === 'level-13') {
        rest.push(page(id, top.name || '', mainId, controls(children)));
      } else {
        var subs = children.map(function (child) { return { id: next(), name: child.name || '', child: child }; });
        rest.push(page(id, top.name || '', mainId, links(subs)));
        subs.forEach(function (s) { rest.push(page(s.id, s.name, id, controls(childrenOf(s.child)))); });
      }
      return { id: id, name: top.name || '' };
    });
    var pages = [page(mainId, 'Main menu', null, links(mainLinks))].concat(rest);
    return '<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n' +
      '<meta name="viewport" content="width=device-width, initial-scale=1">\n<title>Main menu</title>\n' +
      MakeHtml.RESOURCES.join('\n') + '\n<style>\n' + MakeHtml.inline(css, 'style') + '\n</style>\n</head>\n<body>\n' +
      pages.join('\n') + '\n<script>\n' + MakeHtml.inline(socket, 'script') + '\n</script>\n</body>\n</html>\n';
  };

  // One control for a UI element and its component; "" for a component without a control.
  MakeHtml.control = function (e, c) {
    var esc = MakeHtml.escape;
    var kind = c && Object.prototype.hasOwnProperty.call(MakeHtml.CONTROLS, c.type) ? MakeHtml.CONTROLS[c.type] : '';
    if (!kind) return '';
    var uid = String(e.referenceUId);
    var label = e.name || c.name || uid;
    var attrs = ' zelid="' + esc(uid) + '" zeltype="' + esc(c.type) + '"';
    var field = 'zel-' + esc(uid.replace(/[^A-Za-z0-9_-]/g, '_'));
    if (kind === 'flip') {
      return '<div class="zel-control zel-flip"><label for="' + field + '">' + esc(label) + '</label>' +
        '<select id="' + field + '" data-role="flipswitch"' + attrs + '>' +
        '<option value="FALSE">Off</option><option value="TRUE">On</option></select></div>';
    }
    if (kind === 'range') {
      return '<div class="zel-control zel-range"><label for="' + field + '">' + esc(label) + '</label>' +
        '<input type="range" id="' + field + '" min="0" max="100" value="0" data-highlight="true"' + attrs + '></div>';
    }
    if (kind === 'button') {
      return '<div class="zel-control zel-button"><button class="ui-btn ui-corner-all"' + attrs + '>' + esc(label) + '</button></div>';
    }
    return '<div class="zel-control zel-info"><span class="zel-label">' + esc(label) + '</span>' +
      '<span class="zel-value"' + attrs + '></span></div>';
  };

  // Builds, writes and copies the page. env: {QT, desk, model, saveUser(user) -> its interface list, tr, alert,
  // error, read(path, done(text))}.
  MakeHtml.run = function (env) {
    var connected = false;
    try { connected = env.QT.zel.isConnect() === true; } catch (e) { connected = false; }
    if (!connected) {
      env.alert(env.tr('A server connection is required to use this function!'));
      return false;
    }
    var user = env.model.getSelectUser();
    // the open interface is written into its user's record first
    var ui = user && env.saveUser ? env.saveUser(user) : user && user.data ? user.data.UI : [];
    var component = function (uid) {
      var node = uid === undefined || uid === null ? undefined : env.model.getComponentByUid(String(uid));
      var d = node && node.data;
      if (!d || typeof d.getType !== 'function') return undefined;
      return { type: d.getType(), name: typeof d.getName === 'function' ? d.getName() : '' };
    };
    env.read(MakeHtml.CSS, function (css) {
      env.read(MakeHtml.SOCKET, function (socket) {
        MakeHtml.write(env, MakeHtml.build(ui, component, css, socket));
      });
    });
    return true;
  };

  MakeHtml.write = function (env, html) {
    var path = String(env.QT.getStoragePath() || '');
    var failed = function (why) {
      console.error('make html: ' + why);
      env.error(env.tr('HTML upload failed!') + '\n' + why);
    };
    if (!path) return failed('no storage folder');
    path = path.replace(/\/*$/, '/') + MakeHtml.FILE;
    try {
      if (env.desk.writeFileAbsolute(path, html) === false) return failed('cannot write ' + path);
    } catch (e) {
      return failed(e && e.message ? e.message : String(e));
    }
    var finished = false;
    var at = env.QT.zel.copyFile(path, MakeHtml.FILE, function (record) {
      var status = record && record.status;
      if (finished || status === 'copy in progress' || status === 'MD5 verify') return;
      finished = true;
      if (status === 'complete') env.alert(env.tr('HTML uploaded!'));
      else failed(record && record.message ? String(record.message) : String(status));
    });
    var now = '';
    try { now = JSON.parse(at).status; } catch (e) { now = at ? '' : 'no connection'; }
    if (!finished && (now === 'busy' || now === 'no connection')) {
      finished = true;
      failed(now);
    }
  };

  var run = function () {
    var $ = window.jQuery;
    return MakeHtml.run({
      QT: window.QT,
      desk: window.zelDesk,
      model: window.zelManager,
      saveUser: window.application && typeof application.saveUser === 'function' ? function (u) { return application.saveUser(u); } : null,
      tr: function (t) { return typeof _D === 'function' ? _D(t) : t; },
      alert: function (t) { if (window.zelAlert) zelAlert(t); else window.alert(t); },
      error: function (t) { if (window.zelError) zelError(t); else window.alert(t); },
      read: function (p, done) {
        $.ajax({ url: './' + p, dataType: 'text', cache: false }).done(done).fail(function () {
          console.error('make html: cannot read ' + p);
          if (window.zelError) zelError(_D('HTML upload failed!') + '\n' + p);
        });
      }
    });
  };

  return { MakeHtml: MakeHtml, started: window.zelManager ? run() : false };
})();

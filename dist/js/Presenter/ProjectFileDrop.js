// Project files dropped on the window or given by the system (at launch or by a second launch). The
// page's drop guard hands drags and drops to the one instance, `projectFileDrop`.
//
// env: {application (the presenter, looked up when used), QT, preferences, error(text), trigger(name, args),
// readDataUrl(file) (a promise of the file's data URL)}.
function ProjectFileDrop(env) {
  this.env = env;
}

ProjectFileDrop.prototype.app = function () { return this.env.application; };

ProjectFileDrop.prototype.accepts = function (event) {
  var dt = event && event.dataTransfer;
  var types = dt && dt.types ? Array.prototype.slice.call(dt.types) : [];
  return types.indexOf('Files') >= 0 || types.indexOf('text/uri-list') >= 0;
};

// A "file://" URI as a local path: percent escapes decoded, "&amp;" as "&", the leading "/" dropped
// only before a drive letter. Null for anything else.
ProjectFileDrop.uriToPath = function (uri) {
  var m = /^file:\/\/([^/]*)(\/.*)$/i.exec(String(uri).trim());
  if (!m || (m[1] !== '' && m[1].toLowerCase() !== 'localhost')) return null;
  var path;
  try {
    path = m[2].split('/').map(function (seg) { return decodeURIComponent(seg.replace(/&amp;/g, '&')); }).join('/');
  } catch (e) {
    return null;
  }
  if (/^\/[A-Za-z]:/.test(path)) path = path.slice(1);
  return path;
};

// The "file://" URIs of a drop: its uri list, else those named in its HTML.
ProjectFileDrop.urisOf = function (dt) {
  var list = String(dt.getData('text/uri-list') || '').split(/\r?\n/).map(function (l) { return l.trim(); })
    .filter(function (l) { return l !== '' && l.charAt(0) !== '#'; });
  if (list.length) return list;
  var html = String(dt.getData('text/html') || '');
  return html.match(/file:\/\/[^"'<>\s]+/gi) || [];
};

ProjectFileDrop.prototype.drop = function (event) {
  var app = this.app();
  var dt = event && event.dataTransfer;
  if (!dt) return;
  var files = Array.prototype.slice.call(dt.files || []);
  var file = files.filter(function (f) { return app.hasExtension(f.name); })[0];
  var QT = this.env.QT;
  var uris = ProjectFileDrop.urisOf(dt);
  var path = uris.map(ProjectFileDrop.uriToPath).filter(function (p) {
    return p !== null && app.hasExtension(p) && String(QT.MD5(p) || '') !== '';
  })[0];
  var self = this;
  if (!file && !path) {
    if (files.length || uris.length) this.env.error(_D('Not a project file'));
    return;
  }
  app.confirmDiscard(function () {
    if (path) app.preLoadProject(path);
    else self.openBytes(file);
  });
};

// A dropped file without a path: opens the same file of the recent list or the projects folder when
// it has the same bytes, else asks where to keep it.
ProjectFileDrop.prototype.openBytes = function (file) {
  var self = this;
  var env = this.env;
  var app = this.app();
  var QT = env.QT;
  var prefs = env.preferences;
  var ext = app.extension();
  env.trigger(Topics.EVENT_LOAD_BEGIN, [_D('Loading')]);
  var fail = function (e) {
    console.error('Dropped file not opened:', e);
    env.trigger(Topics.EVENT_LOAD_END);
    env.error(_D('Can\'t open the dropped file'));
  };
  return Promise.resolve(env.readDataUrl(file)).then(function (url) {
    var comma = String(url).indexOf(',');
    if (comma < 0) throw new Error('not a data URL');
    var b64 = String(url).slice(comma + 1);
    var tmp = QT.getTempPath() + 'dropped.' + ext;
    if (!QT.writeFileAbsoluteFromBase64(tmp, b64)) throw new Error('not written: ' + tmp);
    var sum = String(QT.MD5(tmp) || '').toLowerCase();
    QT.deleteAbsoluteFile(tmp);
    var dir = String(prefs.getParameter('projectsDir') || '');
    var candidates = (prefs.getParameter('recents') || []).filter(function (r) {
      return r && r.projectName === file.name;
    }).map(function (r) { return r.projectPath; });
    if (dir) candidates.push(dir.replace(/\/+$/, '') + '/' + file.name);
    var same = candidates.filter(function (p) { return sum !== '' && String(QT.MD5(p) || '').toLowerCase() === sum; })[0];
    env.trigger(Topics.EVENT_LOAD_END);
    if (same) return app.preLoadProject(same);
    var proposed = (dir ? dir.replace(/\/+$/, '') + '/' : '') + file.name;
    return Promise.resolve(QT.getSaveFileName(_D('Save As'), proposed, 'Files (*.' + ext + ')')).then(function (chosen) {
      if (!chosen) return false;
      var target = app.withExtension(String(chosen));
      if (!QT.writeFileAbsoluteFromBase64(target, b64)) throw new Error('not written: ' + target);
      return app.preLoadProject(target);
    });
  }).catch(fail);
};

// A file given by the system: opened after the discard question when it is a project file.
ProjectFileDrop.prototype.openFile = function (path) {
  var app = this.app();
  if (!path || !app.hasExtension(path)) {
    this.env.error(_D('Not a project file'));
    return;
  }
  app.confirmDiscard(function () { app.preLoadProject(String(path)); });
};

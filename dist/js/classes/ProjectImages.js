// Pictures of the project's own folders: the address forms a picture may take to be drawn, the host's
// open-file dialog for images, the drawable address of a project file, and the copy of a picked file
// into the template folder. A copy never overwrites a file of the same name holding other bytes (it
// takes "name (2).png", "name (3).png" ...; the same bytes reuse the file) and nothing is deleted.
var ProjectImages = {
  TEMPLATES: '../project/assets/img/templates/',
  FILTER: 'Images (*.png *.jpg *.jpeg *.gif *.svg *.webp *.bmp)',
  NAME: /^[^\/\\\u0000-\u001f?#%]+\.(png|jpe?g|gif|svg|webp|bmp)$/i,

  // A PNG data address, a file under ./assets/ or under ../project/assets/img/ without empty, "." or
  // ".." steps: {data} or {file}; anything else undefined.
  safe: function (p) {
    if (typeof p !== 'string' || p.indexOf('\0') >= 0 || p.indexOf('\\') >= 0) return undefined;
    if (/^data:image\/png;base64,[A-Za-z0-9+\/=]+$/.test(p)) return { data: p };
    if (/[?#]|%2e|%2f/i.test(p)) return undefined;
    var roots = ['./assets/', '../project/assets/img/'];
    for (var i = 0; i < roots.length; i++) {
      if (p.indexOf(roots[i]) !== 0) continue;
      var rest = p.slice(roots[i].length).split('/');
      if (rest.some(function (s) { return s === '' || s === '.' || s === '..'; })) return undefined;
      return { file: roots[i] + rest.join('/') };
    }
    return undefined;
  },

  // A safe picture as an address the page can draw: data as it is, page assets as they are, project
  // files through the host's file scheme (desk.applicationPath(), toUrl(absolute path)); '' otherwise.
  url: function (path, desk, toUrl) {
    var s = ProjectImages.safe(path);
    if (!s) return '';
    if (s.data) return s.data;
    if (s.file.indexOf('../') !== 0) return s.file;
    var root = desk ? String(desk.applicationPath() || '') : '';
    return root && typeof toUrl === 'function' ? String(toUrl(root + '/data/' + s.file.slice(3)) || '') : '';
  },

  // The host's open-file dialog for images: Promise of the picked path ('' when cancelled).
  pick: function (desk, title) {
    if (!desk || typeof desk.getOpenFileName !== 'function') return Promise.resolve('');
    return Promise.resolve(desk.getOpenFileName(title, '', ProjectImages.FILTER)).then(function (p) { return p ? String(p) : ''; });
  },

  // A name for `name` in a folder holding `taken`: the name itself when free, or the taken file (its own
  // spelling) when same(file) says it holds the same bytes, else "stem (2).ext", "stem (3).ext" ...
  freeName: function (name, taken, same) {
    var held = function (n) {
      var low = n.toLowerCase();
      for (var i = 0; i < taken.length; i++) if (String(taken[i]).toLowerCase() === low) return String(taken[i]);
      return undefined;
    };
    var dot = name.lastIndexOf('.');
    var stem = dot > 0 ? name.slice(0, dot) : name, ext = dot > 0 ? name.slice(dot) : '';
    for (var i = 1; ; i++) {
      var n = i === 1 ? name : stem + ' (' + i + ')' + ext;
      var h = held(n);
      if (h === undefined) return n;
      if (typeof same === 'function' && same(h)) return h;
    }
  },

  // Copies the picked file `src` into the project's template folder. desk: {applicationPath(),
  // fileList(folder) -> JSON [{name}], MD5file(path), fileCopyAbsolute(src, dest) -> dest}.
  // {path: "../project/assets/img/templates/" + name} or {error: 'name' (no image file) | 'copy'}.
  copyToTemplates: function (desk, src) {
    var name = String(src || '').split('/').pop();
    if (!ProjectImages.NAME.test(name) || name.charAt(0) === '.') return { error: 'name' };
    var root = String(desk.applicationPath() || '') + '/data/project/assets/img/templates/';
    var taken;
    try {
      taken = JSON.parse(desk.fileList(ProjectImages.TEMPLATES.slice(0, -1)) || '[]')
        .filter(function (e) { return e && !e.isDir; }).map(function (e) { return String(e.name); });
    } catch (e) {
      return { error: 'copy' };
    }
    var digest;
    var same = function (n) {
      if (digest === undefined) digest = String(desk.MD5file(src) || '').toUpperCase();
      return !!digest && digest === String(desk.MD5file(root + n) || '').toUpperCase();
    };
    var chosen = ProjectImages.freeName(name, taken, same);
    if (desk.fileCopyAbsolute(src, root + chosen) !== root + chosen) return { error: 'copy' };
    return { path: ProjectImages.TEMPLATES + chosen, name: chosen };
  }
};

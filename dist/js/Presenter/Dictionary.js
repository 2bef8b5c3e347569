// The page's translations: one flat map per language whose keys are the English texts. `getName`
// (the page's `_D`) answers the translation, or the text itself when the map has none. The map of a
// language is read from dictionaries/<id>.json of the page's assets through the host.
//
// host: {readAbsoluteFile(path), applicationPath()}; the server object QT by default.
function Dictionary(host) {
  this.host = host || window.QT;
  this.map = null;
  this.language = 'en';
  this.onLoadDictionary = function () {};
}

// Language ids are file names: letters, digits, "-" and "_" only.
Dictionary.ID_PATTERN = /^[a-z0-9_-]+$/;
Dictionary.FOLDER = '/data/html/dictionaries/';

Dictionary.prototype.setLanguage = function (id) {
  var lower = String(id === undefined || id === null ? '' : id).toLowerCase();
  this.loadDictionary(lower);
  return lower;
};

Dictionary.prototype.getLanguage = function () {
  return this.language;
};

Dictionary.prototype.getName = function (text) {
  if (!this.map) {
    console.log('Any language map is loaded');
    return '';
  }
  var value = Object.prototype.hasOwnProperty.call(this.map, text) ? this.map[text] : undefined;
  return typeof value === 'string' ? value : text;
};

// Reads the language's file unless its map is the loaded one; a file that is missing or not JSON
// leaves the loaded map (and the current language) as they were.
Dictionary.prototype.loadDictionary = function (id) {
  if (!this.map || this.map['language-id'] !== id) {
    var map = this.read(id);
    if (!map) return false;
    this.map = map;
  }
  this.language = id;
  this.onLoadDictionary(this.map);
  return true;
};

Dictionary.prototype.read = function (id) {
  if (!Dictionary.ID_PATTERN.test(id)) {
    console.warn('Dictionary: refused language id', JSON.stringify(id));
    return null;
  }
  var path = this.host.applicationPath() + Dictionary.FOLDER + id + '.json';
  var text;
  try {
    text = this.host.readAbsoluteFile(path);
  } catch (e) {
    console.warn('Dictionary: cannot read', path, e);
    return null;
  }
  if (!text) {
    console.warn('Dictionary: no dictionary at', path);
    return null;
  }
  try {
    var map = JSON.parse(text);
    if (map && typeof map === 'object' && !Array.isArray(map)) return map;
  } catch (e) {
    // reported below
  }
  console.warn('Dictionary: not a dictionary:', path);
  return null;
};

// Translates the static markup under root: an element with `dictionary` puts the translation, as
// text, into its innermost elements (the deepest level of its subtree that has elements, or itself);
// `dictionary-title` and `dictionary-placeholder` set the title and the placeholder.
Dictionary.prototype.translatePage = function (root) {
  var self = this;
  var each = function (selector, fn) {
    Array.prototype.forEach.call(root.querySelectorAll(selector), fn);
  };
  each('[dictionary]', function (el) {
    var text = self.getName(el.getAttribute('dictionary'));
    Dictionary.innermost(el).forEach(function (leaf) { leaf.textContent = text; });
  });
  each('[dictionary-title]', function (el) {
    el.setAttribute('title', self.getName(el.getAttribute('dictionary-title')));
  });
  each('[dictionary-placeholder]', function (el) {
    el.setAttribute('placeholder', self.getName(el.getAttribute('dictionary-placeholder')));
  });
};

Dictionary.innermost = function (el) {
  var level = [el];
  for (;;) {
    var next = [];
    level.forEach(function (e) { Array.prototype.push.apply(next, e.children); });
    if (!next.length) return level;
    level = next;
  }
};

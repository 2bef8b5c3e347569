// Titles of interface elements in several languages: the project language (the selected user's
// titlesLocale, else its locale, else "en-GB"), the active language the editor shows and edits, the
// languages added and removed by hand (kept until the page reloads), short names and labels, the
// language bar above the editor and the user's locale change.
//
// install(env): {user() -> selected user node, editor() -> InterfaceEditor, translate(text),
//   setUserParam(user, key, value), locales (culture names), label(code) -> English label,
//   confirm(html, yes), openSettings(), refresh()}; `openSettingsWindow` and `appendAppSettings` draw the
//   user's app settings with the footer drawings of AppMenuSvg.
var InterfaceTitles = {
  env: {},
  active: undefined,
  added: [],
  removed: [],
  DEFAULTS: ['en-GB', 'it-IT', 'fr-FR', 'de-DE', 'zh-CN'],
  NS: '.zmtitles',
  // ISO 639-2 terminology codes of the languages the short names know
  ISO3: {
    af: 'afr', ar: 'ara', az: 'aze', be: 'bel', bg: 'bul', bs: 'bos', ca: 'cat', cs: 'ces', cy: 'cym', da: 'dan',
    de: 'deu', dv: 'div', el: 'ell', en: 'eng', es: 'spa', et: 'est', eu: 'eus', fa: 'fas', fi: 'fin', fo: 'fao',
    fr: 'fra', gl: 'glg', gu: 'guj', he: 'heb', hi: 'hin', hr: 'hrv', hu: 'hun', hy: 'hye', id: 'ind', is: 'isl',
    it: 'ita', ja: 'jpn', ka: 'kat', kk: 'kaz', kn: 'kan', ko: 'kor', ky: 'kir', lt: 'lit', lv: 'lav', mi: 'mri',
    mk: 'mkd', mn: 'mon', mr: 'mar', ms: 'msa', mt: 'mlt', nb: 'nob', nl: 'nld', nn: 'nno', ns: 'nso', pa: 'pan',
    pl: 'pol', pt: 'por', ro: 'ron', ru: 'rus', sa: 'san', se: 'sme', sk: 'slk', sl: 'slv', sq: 'sqi', sr: 'srp',
    sv: 'swe', sw: 'swa', ta: 'tam', te: 'tel', th: 'tha', tn: 'tsn', tr: 'tur', tt: 'tat', uk: 'ukr', ur: 'urd',
    uz: 'uzb', vi: 'vie', xh: 'xho', zh: 'zho', zu: 'zul'
  },

  install: function (env) {
    this.env = env || {};
    return this;
  },

  tr: function (t) { return this.env.translate ? this.env.translate(t) : t; },

  userData: function () {
    var u = this.env.user ? this.env.user() : undefined;
    return u && u.data ? u.data : {};
  },

  getProjectLanguage: function () {
    var d = this.userData();
    return d.titlesLocale || d.locale || 'en-GB';
  },

  getDefaultLanguage: function () {
    return this.userData().locale || this.getProjectLanguage();
  },

  getActive: function () {
    return this.active || this.getDefaultLanguage();
  },

  setActive: function (locale) {
    this.active = locale ? String(locale) : undefined;
    this.refreshEditor();
  },

  text: function (v) { return v === undefined || v === null ? '' : String(v); },

  // The translation, else the base title.
  get: function (data, locale) {
    var t = this.getTranslation(data, locale);
    return t !== '' ? t : this.text(data && data.title);
  },

  // The stored text only: "" when missing; the base title for the project language.
  getTranslation: function (data, locale) {
    if (!data) return '';
    if (locale === undefined) locale = this.getActive();
    if (locale === this.getProjectLanguage()) return this.text(data.title);
    var t = ModelCopy.isPlainObject(data.titles) && Object.prototype.hasOwnProperty.call(data.titles, locale) ? data.titles[locale] : undefined;
    return this.text(t);
  },

  // The project language writes `title`; another writes a new `titles` with that locale set, or
  // without it when the text is empty.
  set: function (data, text, locale) {
    if (locale === undefined) locale = this.getActive();
    text = this.text(text);
    if (locale === this.getProjectLanguage()) { data.title = text; return data; }
    var titles = ModelCopy.isPlainObject(data.titles) ? ModelCopy.deep(data.titles) : {};
    if (text === '') delete titles[locale];
    else if (ModelCopy.isSafeKey(locale)) titles[locale] = text;
    data.titles = titles;
    return data;
  },

  isMissing: function (data, locale) {
    if (locale === undefined) locale = this.getActive();
    return locale !== this.getProjectLanguage() && this.text(data && data.title) !== '' && this.getTranslation(data, locale) === '';
  },

  // "it-CH" -> "ITA-CH"; an unknown language part is upper-cased as it is.
  shortName: function (locale) {
    locale = this.text(locale);
    var at = locale.indexOf('-');
    var lang = at < 0 ? locale : locale.slice(0, at);
    var rest = at < 0 ? '' : locale.slice(at);
    var code = Object.prototype.hasOwnProperty.call(this.ISO3, lang.toLowerCase()) ? this.ISO3[lang.toLowerCase()] : lang;
    return code.toUpperCase() + rest;
  },

  locales: function () { return Array.isArray(this.env.locales) ? this.env.locales : []; },

  // The user locale table's label; else that of a listed locale of the same language; else the locale.
  label: function (locale) {
    var list = this.locales();
    var lab = this.env.label || function (c) { return c; };
    if (list.indexOf(locale) >= 0) return lab(locale);
    var lang = this.text(locale).split('-')[0];
    var other = list.find(function (c) { return c !== '' && c.split('-')[0] === lang; });
    return other ? lab(other) : this.text(locale);
  },

  // Every element of the open editor.
  elements: function () {
    var e = this.env.editor ? this.env.editor() : undefined;
    var out = [];
    if (!e || !e.icons) return out;
    var shapes = function (l) { l.list.forEach(function (s) { out.push(s); shapes(s.components); }); };
    e.icons.list.forEach(function (icon) {
      out.push(icon);
      icon.tabs.list.forEach(function (t) { out.push(t); shapes(t.map.components); });
      shapes(icon.components);
    });
    return out;
  },

  countTranslations: function (locale) {
    return this.elements().filter(function (el) {
      var t = el.data && el.data.titles;
      return ModelCopy.isPlainObject(t) && t[locale] !== undefined && t[locale] !== null && String(t[locale]) !== '';
    }).length;
  },

  // The short list: project, active, the defaults, the added ones and those with translations; no
  // repeats; removed ones left out unless project or active.
  languages: function () {
    var self = this;
    var project = this.getProjectLanguage();
    var active = this.getActive();
    var found = [];
    this.elements().forEach(function (el) {
      var t = el.data && el.data.titles;
      if (ModelCopy.isPlainObject(t)) Object.keys(t).forEach(function (k) { if (self.text(t[k]) !== '') found.push(k); });
    });
    var out = [];
    [project, active].concat(this.DEFAULTS, this.added, found).forEach(function (l) {
      if (!l || out.indexOf(l) >= 0) return;
      if (self.removed.indexOf(l) >= 0 && l !== project && l !== active) return;
      out.push(l);
    });
    return out;
  },

  addLanguage: function (locale) {
    if (!locale) return;
    this.removed = this.removed.filter(function (l) { return l !== locale; });
    if (this.added.indexOf(locale) < 0 && locale !== this.getProjectLanguage()) this.added.push(locale);
  },

  // Deletes that language's translations from every element (one undo step); the project language stays.
  removeLanguage: function (locale) {
    if (!locale || locale === this.getProjectLanguage()) return false;
    var e = this.env.editor ? this.env.editor() : undefined;
    var items = this.elements().filter(function (el) {
      return ModelCopy.isPlainObject(el.data.titles) && Object.prototype.hasOwnProperty.call(el.data.titles, locale);
    });
    if (e && items.length) {
      e.historyBatch(function () {
        items.forEach(function (el) {
          var titles = ModelCopy.deep(el.data.titles);
          delete titles[locale];
          el.data.titles = undefined;
          e.set(el.id, { titles: titles });
        });
      });
    }
    this.added = this.added.filter(function (l) { return l !== locale; });
    if (this.removed.indexOf(locale) < 0) this.removed.push(locale);
    if (this.active === locale) this.active = undefined;
    this.refreshEditor();
    return true;
  },

  // The users window's locale change: stored titles keep their language.
  changeUserLocale: function (user, locale) {
    if (!user || !user.data) return;
    var d = user.data;
    var old = d.titlesLocale || d.locale || 'en-GB';
    var e = this.env.editor ? this.env.editor() : undefined;
    var empty = !(e && e.icons && e.icons.list.length) && !(Array.isArray(d.UI) && d.UI.length);
    if (!d.titlesLocale && !empty) {
      if (this.env.setUserParam) this.env.setUserParam(user, 'titlesLocale', old);
      else d.titlesLocale = old;
    }
    var project = d.titlesLocale || locale;
    if (locale !== project) this.addLanguage(locale);
    this.active = locale;
    this.refreshEditor();
  },

  refreshEditor: function () {
    if (this.env.refresh) this.env.refresh();
    else {
      var e = this.env.editor ? this.env.editor() : undefined;
      if (e) e.redraw();
    }
  },

  // The untranslated flag of tiles and tabs: a 6 x 8 SVG.
  getMissingFlagHtml: function () {
    return '<span class="zm-title-flag" title="' + this.tr('Title not translated').replace(/[<>&"]/g, '') + '">' +
      '<svg width="6" height="8" viewBox="0 0 6 8" aria-hidden="true"><rect x="0" y="0" width="1" height="8"/>' +
      '<rect x="1" y="0" width="5" height="4"/></svg></span>';
  },

  // The flag on a map widget of side s: pole s*0.15 x s, banner s*0.65 x s*0.5 right of it.
  getMissingFlagShapes: function (x, y, side) {
    var s = Number(side) || 0;
    return [{ x: x, y: y, width: s * 0.15, height: s }, { x: x + s * 0.15, y: y, width: s * 0.65, height: s * 0.5 }];
  },

  // The language bar: "Language", the list, the settings button.
  createToolbar: function ($host) {
    var self = this;
    var $ = window.jQuery;
    $host.off(this.NS).empty().addClass('zm-lang-bar');
    var $label = $('<span class="zm-lang-label">').text(this.tr('Language'));
    var $pick = $('<button type="button" class="zm-lang-current">');
    var $settings = $('<button type="button" class="zm-lang-settings">').attr('title', this.tr('Interface settings')).text('\u2699');
    var $list = $('<div class="zm-lang-list" hidden>');
    $host.append($label, $pick, $settings, $list);
    var render = function () {
      var a = self.getActive();
      $pick.text(self.shortName(a) + ' \u2013 ' + self.name(a));
    };
    render();
    $pick.on('click' + this.NS, function () {
      if ($list.prop('hidden')) self.fillShortList($list, render);
      else $list.prop('hidden', true);
    });
    $settings.on('click' + this.NS, function () { if (self.env.openSettings) self.env.openSettings(); });
    return { render: render, destroy: function () { $host.off(self.NS).empty(); } };
  },

  // "Interface settings" of the selected user: every change is a user parameter update at once.
  openSettingsWindow: function () {
    var self = this;
    var $ = window.jQuery;
    var u = this.env.user ? this.env.user() : undefined;
    if (!u) return undefined;
    var $el = $('#interface_settings_popup');
    if (!$el.length) $el = $('<div id="interface_settings_popup">').appendTo(document.body);
    if ($el.dialog('instance')) $el.dialog('destroy');
    $el.find('*').off(this.NS);
    $el.empty().addClass('zm-if-settings');
    this.appendAppSettings($el, u);
    var w = window.innerWidth || 1024, h = window.innerHeight || 768;
    $el.dialog({
      title: this.tr('Interface settings'), modal: true, resizable: false, width: Math.min(420, w), height: Math.min(h - 40, 720),
      dialogClass: 'zm-if-settings-dialog', buttons: [{ text: this.tr('Close'), 'class': 'zm-if-close', click: function () { $el.dialog('close'); } }],
      close: function () { $el.find('*').off(self.NS); }
    });
    return $el;
  },

  appendAppSettings: function ($box, user) {
    var self = this;
    var $ = window.jQuery;
    var U = window.User;
    if (!U) return $box;
    var get = function (k) { return user.data.getParamVal(k); };
    var set = function (k, v) {
      if (self.env.setUserParam) self.env.setUserParam(user, k, v);
      else user.data.setParamVal(k, v);
    };
    var small = get('deviceType') === 'inch-4-device';
    var first = true;
    var section = function (title) {
      if (!first) $box.append($('<hr class="zm-if-sep">'));
      first = false;
      var $s = $('<div class="zm-if-section">').append($('<div class="zm-if-title">').text(self.tr(title)));
      $box.append($s);
      return $s;
    };
    [['Show in app', U.appShowSettings], ['Hide in app', U.appHideSettings]].forEach(function (g) {
      var entries = g[1].filter(function (e) { return !small || e.smallDevice; });
      if (!entries.length) return;
      var $s = section(g[0]);
      entries.forEach(function (e) {
        var $c = $('<input type="checkbox">').prop('checked', get(e.key) === true);
        $c.on('change' + self.NS, function () {
          set(e.key, this.checked);
          if (e.key === 'hideAppFooter') $box.find('.zm-if-footer').prop('hidden', this.checked).prev('.zm-if-sep').prop('hidden', this.checked);
        });
        $s.append($('<label class="zm-if-check">').attr('data-key', e.key).append($c, $('<span>').text(self.tr(e.label))));
      });
    });
    if (small) return $box;
    var $f = section('App footer').addClass('zm-if-footer');
    var values = function () {
      return U.appMenuSlots.map(function (slot) { return U.getAppMenuValue(get('pemuFooterContent'), slot.key); });
    };
    var $preview = $('<div class="zm-if-preview">');
    var draw = function () { $preview.html(window.AppMenuSvg ? AppMenuSvg.getPreview(values()) : ''); };
    $f.append($preview);
    U.appMenuSlots.forEach(function (slot, i) {
      var $row = $('<div class="zm-if-slot">').attr('data-slot', slot.key);
      var $sel = $('<select class="zm-if-select">');
      U.getAppMenuOptions(slot.key).forEach(function (o) { $sel.append($('<option>').attr('value', o.value).text(self.tr(o.label))); });
      $sel.val(values()[i]);
      $sel.on('change' + self.NS, function () {
        var out = {};
        $f.find('.zm-if-slot').each(function () { out[this.getAttribute('data-slot')] = $(this).find('select').val(); });
        set('pemuFooterContent', JSON.stringify(out));
        draw();
      });
      $row.append($('<span class="zm-if-slot-pic">').html(window.AppMenuSvg ? AppMenuSvg.getSlot(i, U.appMenuSlots.length) : ''), $sel);
      $f.append($row);
    });
    draw();
    if (get('hideAppFooter') === true) $f.prop('hidden', true).prev('.zm-if-sep').prop('hidden', true);
    return $box;
  },

  // A language's name: its label up to " (".
  name: function (locale) {
    var l = this.label(locale);
    var at = l.indexOf(' (');
    return at < 0 ? l : l.slice(0, at);
  },

  region: function (locale) {
    var l = this.label(locale);
    var parts = l.match(/\(([^)]*)\)/g) || [];
    return parts.map(function (p) { return p.slice(1, -1); }).join(', ');
  },

  fillShortList: function ($list, done) {
    var self = this;
    var $ = window.jQuery;
    var langs = this.languages();
    var project = this.getProjectLanguage();
    var byLang = {};
    langs.forEach(function (l) { var k = l.split('-')[0]; byLang[k] = (byLang[k] || 0) + 1; });
    $list.off(this.NS).empty().prop('hidden', false);
    langs.forEach(function (l) {
      var $row = $('<div class="zm-lang-item">').attr('data-locale', l).toggleClass('zm-lang-active', l === self.getActive());
      $row.append($('<span class="zm-lang-short">').text(self.shortName(l)), $('<span class="zm-lang-name">').text(self.name(l)));
      if (byLang[l.split('-')[0]] > 1) $row.append($('<span class="zm-lang-region">').text(self.region(l)));
      if (l !== project) $row.append($('<button type="button" class="zm-lang-remove">').attr('title', self.tr('Remove language')).text('\u00d7'));
      $list.append($row);
    });
    var $add = $('<button type="button" class="zm-lang-add">').text('+ ' + this.tr('Add language...'));
    $list.append($add);
    $list.on('click' + this.NS, '.zm-lang-item', function (e) {
      var l = this.getAttribute('data-locale');
      if ($(e.target).closest('.zm-lang-remove').length) {
        var n = self.countTranslations(l);
        var go = function () { self.removeLanguage(l); self.fillShortList($list, done); if (done) done(); };
        if (n && self.env.confirm) {
          var html = '<b>' + $('<i>').text(self.label(l)).html() + '</b>: ' + n + ' ' + self.tr('translated titles') + '<br>' +
            self.tr('Delete translated titles for this language?');
          self.env.confirm(html, go);
        } else go();
        return;
      }
      $list.prop('hidden', true);
      self.setActive(l);
      if (done) done();
    });
    $add.on('click' + this.NS, function () { self.fillFullList($list, done); });
  },

  // Every locale of the table (no invariant, no repeats) plus the project language, searchable.
  fillFullList: function ($list, done) {
    var self = this;
    var $ = window.jQuery;
    var all = [];
    this.locales().concat([this.getProjectLanguage()]).forEach(function (c) { if (c && all.indexOf(c) < 0) all.push(c); });
    $list.off(this.NS).empty();
    var $search = $('<input type="search" class="zm-lang-search">').attr('placeholder', '...');
    var $items = $('<div class="zm-lang-items">');
    all.forEach(function (l) {
      var label = self.label(l);
      $items.append($('<div class="zm-lang-item">').attr('data-locale', l)
        .attr('data-search', (self.shortName(l) + ' ' + self.tr(label) + ' ' + label + ' ' + l).toLowerCase())
        .append($('<span class="zm-lang-short">').text(self.shortName(l)), $('<span class="zm-lang-name">').text(self.tr(label))));
    });
    $list.append($search, $items);
    $search.on('input' + this.NS, function () {
      var q = String(this.value).toLowerCase();
      $items.children().each(function () { this.hidden = q !== '' && this.getAttribute('data-search').indexOf(q) < 0; });
    });
    $items.on('click' + this.NS, '.zm-lang-item', function () {
      var l = this.getAttribute('data-locale');
      self.addLanguage(l);
      $list.prop('hidden', true);
      self.setActive(l);
      if (done) done();
    });
    $search.trigger('focus');
  }
};

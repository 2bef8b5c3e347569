// Applies the last theme (local storage "zel-theme") before the first paint; the theme manager
// applies the preference again later. Any failure (no storage, bad JSON) is ignored.
(function earlyTheme() {
  try {
    var theme = JSON.parse(window.localStorage.getItem('zel-theme'));
    if (!theme || !theme.id) return;
    var root = document.documentElement;
    root.setAttribute('data-theme', String(theme.id));
    if (theme.widgets === true) root.classList.add('zm-themed');
    if (theme.flatIcons === true) root.classList.add('zm-flat-icons');
    // Only a theme with a light palette paints light, as the theme manager does.
    var prefers = function (q) { return !!(window.matchMedia && window.matchMedia(q).matches); };
    var systemLight = prefers('(prefers-color-scheme: light)') && !prefers('(prefers-color-scheme: dark)');
    var light = theme.schemes === true && (theme.scheme === 'light' || (theme.scheme !== 'dark' && systemLight));
    root.setAttribute('data-scheme', light ? 'light' : 'dark');
    if (theme.file) {
      var link = document.createElement('link');
      link.id = 'zel-theme-style';
      link.rel = 'stylesheet';
      link.href = String(theme.file).replace(/[^A-Za-z0-9_.\/-]/g, '');
      document.head.appendChild(link);
    }
  } catch (e) { /* the theme manager applies the preference later */ }
})();

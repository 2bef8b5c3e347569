// WizardLauncher: starts an importer script for a library launcher or a type's drag hook. The
// script is fetched from the page's own files and run once; a script that cannot be fetched or
// that throws while it starts is told to the user with the importer's name.
var WizardLauncher = (function () {
  'use strict';

  function translate(text) { return typeof window._D === 'function' ? window._D(text) : text; }

  function tell(name, text) {
    var msg = String(name) + ' ' + translate('error') + '\n' + text;
    console.error(msg);
    window.zelAlert(msg);
  }

  // Loads `path` (a page file) asynchronously and runs it. `opts.missing()`, when given, is called
  // instead of the error when the file is not there. Answers nothing.
  function run(path, name, opts) {
    opts = opts || {};
    var $ = window.jQuery;
    $.ajax({ url: './' + path, dataType: 'text', cache: false }).done(function (text) {
      if (typeof text !== 'string' || text === '') { missing(); return; }
      try {
        // global scope, and a start that throws comes back here
        (0, window.eval)(text + '\n//# sourceURL=' + path);
      } catch (e) {
        tell(name, e && e.message ? e.message : String(e));
      }
    }).fail(missing);

    function missing() {
      if (typeof opts.missing === 'function') {
        try { opts.missing(); } catch (e) { tell(name, e && e.message ? e.message : String(e)); }
        return;
      }
      tell(name, translate('The importer is not available') + ': ' + path);
    }
  }

  // The drag hook of an ordinary type whose importer replaces the bare component: when the page
  // holds `path`, its importer is started (after this turn) and nothing is answered; while it does
  // not, `otherwise()` adds the type as before and its answer is given back.
  function runOr(path, name, otherwise) {
    var $ = window.jQuery;
    var text = '';
    $.ajax({ url: './' + path, async: false, dataType: 'text', cache: false, success: function (t) { text = t; } });
    if (typeof text !== 'string' || text === '') return otherwise();
    window.setTimeout(function () {
      try {
        (0, window.eval)(text + '\n//# sourceURL=' + path);
      } catch (e) {
        tell(name, e && e.message ? e.message : String(e));
      }
    }, 0);
    return undefined;
  }

  return { run: run, runOr: runOr };
})();

// Boot guards of the page, installed before any page library: the host log reporter
// (__zelReport), the error reporter with the retry of on-disk images, the developer-tools keys,
// external links to the system browser, and the native alert/confirm.
(function earlyGuards() {
  'use strict';
  var SYNC_URL = /windows/i.test(navigator.userAgent) ? 'http://zel.localhost/call' : 'zel://localhost/call';

  // One log line to the host, synchronously; works before the shim and while the page is torn down.
  window.__zelReport = function __zelReport(level, message) {
    try {
      var xhr = new XMLHttpRequest();
      xhr.open('POST', SYNC_URL, false);
      xhr.setRequestHeader('Content-Type', 'text/plain;charset=UTF-8');
      xhr.send(JSON.stringify({ op: 'jsLog', args: [String(level), String(message)] }));
    } catch (e) { /* never throws */ }
  };

  // The named property of the first rule with this selector, scanning stylesheets last to first.
  window.getStyleSheetPropertyValue = function getStyleSheetPropertyValue(selectorText, propertyName) {
    var sheets = document.styleSheets;
    for (var i = sheets.length - 1; i >= 0; i--) {
      var rules;
      try { rules = sheets[i].cssRules; } catch (e) { continue; }
      if (!rules) continue;
      for (var j = 0; j < rules.length; j++) {
        if (rules[j].selectorText === selectorText) return rules[j].style[propertyName];
      }
    }
    return null;
  };

  function hostApi() {
    return window.__HALVEC__ && typeof window.__HALVEC__.invoke === 'function' ? window.__HALVEC__ : null;
  }

  // ---- failed resources and script errors ------------------------------------------------------

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var XLINK_NS = 'http://www.w3.org/1999/xlink';

  function elementUrl(el) {
    if (el.src) return el.src;
    if (el.currentSrc) return el.currentSrc;
    if (el.href) return typeof el.href === 'object' && el.href.baseVal !== undefined ? el.href.baseVal : el.href;
    return el.getAttribute('href') || el.getAttribute('xlink:href') || '';
  }

  function isSvgImage(el) {
    return el.namespaceURI === SVG_NS && String(el.localName).toLowerCase() === 'image';
  }

  // Retries an image that names an on-disk file once through the asset protocol; true when handled.
  function retryImage(el) {
    var isImg = el.tagName === 'IMG';
    if (isImg) {
      var attr = el.getAttribute('src');
      var resolved = el.src;
      if (!attr || resolved === location.href || resolved === location.origin + '/') return true;
    }
    if (!(isImg || isSvgImage(el)) || el.__zelAssetRetried || typeof window.zelRewriteAssetSrc !== 'function') return false;
    var raw = isImg ? (el.getAttribute('src') || el.src)
                    : (el.getAttribute('href') || el.getAttribute('xlink:href') || elementUrl(el));
    var url = window.zelRewriteAssetSrc(raw);
    if (!url) return false;
    el.__zelAssetRetried = true;
    window.__zelReport('info', 'rewrote on-disk <' + el.tagName.toLowerCase() + '> to asset://: ' + raw);
    if (isImg) {
      el.src = url;
    } else {
      el.setAttribute('href', url);
      el.setAttributeNS(XLINK_NS, 'xlink:href', url);
    }
    return true;
  }

  window.addEventListener('error', function (event) {
    try {
      var target = event.target;
      if (target && target.nodeType === 1) {
        if (retryImage(target)) return;
        window.__zelReport('error', 'resource failed to load: <' + target.tagName.toLowerCase() + '> ' +
          (elementUrl(target) || '?'));
        return;
      }
      window.__zelReport('error', (event.message || 'error') + ' @ ' + (event.filename || '?') + ':' + (event.lineno || 0));
    } catch (e) { /* the reporter never throws */ }
  }, true);

  window.addEventListener('unhandledrejection', function (event) {
    var reason = event.reason;
    window.__zelReport('error', 'unhandled rejection: ' + (reason && reason.message ? reason.message : reason));
  });

  // ---- developer tools -------------------------------------------------------------------------

  window.addEventListener('keydown', function (event) {
    var devtools = event.key === 'F12' || (event.ctrlKey && event.shiftKey && (event.key === 'I' || event.key === 'i'));
    if (!devtools) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    var api = hostApi();
    if (api) {
      Promise.resolve(api.invoke('open_devtools', {})).catch(function (e) { console.error('open_devtools failed:', e); });
    }
  }, true);

  // ---- external links --------------------------------------------------------------------------

  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var link = event.target && event.target.closest ? event.target.closest('a[href], area[href]') : null;
    if (!link) return;
    var url;
    try {
      url = new URL(link.getAttribute('href'), location.href);
    } catch (e) {
      return;
    }
    var external = url.protocol === 'mailto:' ||
      ((url.protocol === 'http:' || url.protocol === 'https:') && url.origin !== location.origin);
    var api = hostApi();
    if (!external || !api) return;
    event.preventDefault();
    Promise.resolve(api.invoke('open_browser', { url: url.href })).catch(function (e) {
      console.error('open_browser failed:', e);
    });
  }, true);

  // ---- native dialogs --------------------------------------------------------------------------

  function pageAlertReady() {
    var $ = window.jQuery;
    if (typeof window.zelAlert !== 'function' || !$) return false;
    var $el = $('#alert');
    if (!$el.length) return false;
    return !!($el.data('kendoWindow') || $el.data('kendoDialog') || ($el.dialog && $el.hasClass('ui-dialog-content')));
  }

  try {
    var frame = document.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.style.display = 'none';
    (document.documentElement || document.head).appendChild(frame);
    var pristine = frame.contentWindow;
    if (!pristine || typeof pristine.confirm !== 'function') {
      window.__zelReport('error', 'no pristine iframe window; window.confirm stays async');
    } else {
      window.alert = function alert(message) {
        var text = message === undefined ? '' : message;
        if (pageAlertReady()) {
          window.zelAlert(text);
          return;
        }
        pristine.alert(text);
      };
      window.confirm = function confirm(message) {
        return pristine.confirm(message);
      };
      window.__zelReport('info', 'native alert/confirm restored (synchronous)');
    }
  } catch (e) {
    window.__zelReport('warn', 'could not restore native dialogs: ' + e);
  }
})();

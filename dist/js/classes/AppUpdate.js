// AppUpdate: whether a newer build of the program is published for this edition and platform, and the host's
// download and install of it. One state record; listeners hear every change. The host's updater is reached
// through the page API's commands; the manifest through the host's web_get in the program (certificate
// checks, no cache), through fetch in a plain browser.
var AppUpdate = (function () {
  'use strict';

  var SOURCE = './info/update.json';
  var UI_READY = 'zel:ui-ready';  // Topics.EVENT_UI_READY, which loads after this script
  var DEFAULT_TIMEOUT = 15000;
  var STATUS = {
    IDLE: 'idle', CHECKING: 'checking', AVAILABLE: 'available', DOWNLOADING: 'downloading', READY: 'ready',
    INSTALLING: 'installing', ERROR: 'error'
  };
  var CANCELED = 'CANCELED';
  var PLATFORMS = [
    { test: /^win/i, key: 'windows-x86_64', os: 'windows' },
    { test: /^mac/i, key: 'darwin-arm64', os: 'mac' },
    { test: /linux/i, key: 'linux-x86_64', os: 'linux' }
  ];

  // What the module takes from the page; `configure` replaces parts of it.
  var env = {
    api: function () { return window.__HALVEC__; },
    desk: function () { return window.zelDesk; },
    version: function () { return ''; },
    platform: function () { return (window.navigator && window.navigator.platform) || ''; },
    translate: function (t) { return typeof window._D === 'function' ? window._D(t) : t; },
    readSource: readSource,
    fetch: function (url, init) { return window.fetch(url, init); },
    open: function (url) { window.open(url, '_blank', 'noopener'); },
    now: function () { return Date.now(); },
    setTimeout: function (fn, ms) { return window.setTimeout(fn, ms); },
    clearTimeout: function (id) { window.clearTimeout(id); }
  };

  var data = {
    status: STATUS.IDLE, latestVersion: null, lastCheckTimestamp: null, progress: 0, downloadedPath: null,
    target: null, error: null, failedAction: null
  };
  var listeners = [];
  var pending = null;
  var startupScheduled = false;
  var source = null;
  var settleTarget;
  var targetKnown = new Promise(function (resolve) { settleTarget = resolve; });

  function errorText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  // The update source, read once with a blocking request; {} when it cannot be read.
  function readSource() {
    var xhr = new XMLHttpRequest();
    try {
      xhr.open('GET', SOURCE, false);
      xhr.send();
    } catch (e) {
      console.warn('info/update.json not loaded:', errorText(e));
      return {};
    }
    var ok = xhr.status === 200 || (xhr.status === 0 && xhr.responseText);
    if (!ok) {
      console.warn('info/update.json not loaded:', xhr.statusText || String(xhr.status));
      return {};
    }
    try {
      var parsed = JSON.parse(xhr.responseText);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed;
      console.warn('info/update.json not loaded:', 'not a JSON object');
    } catch (e) {
      console.warn('info/update.json not loaded:', errorText(e));
    }
    return {};
  }

  function loadSource() {
    if (!source) source = env.readSource() || {};
    return source;
  }

  function own(obj, key) {
    return !!obj && typeof obj === 'object' && Object.prototype.hasOwnProperty.call(obj, key);
  }

  function textOf(obj, key) {
    return own(obj, key) && typeof obj[key] === 'string' ? obj[key] : '';
  }

  function baseUrl() {
    return textOf(loadSource(), 'url').replace(/\/+$/, '');
  }

  // ---- versions ----

  function versionParts(text) {
    if (text === undefined || text === null) return [];
    return String(text).split(/[^0-9]+/).filter(function (p) { return p !== ''; }).slice(0, 3).map(Number);
  }

  function isNewer(a, b) {
    var pa = versionParts(a), pb = versionParts(b);
    if (!pa.length || !pb.length) return false;
    for (var i = 0; i < 3; i++) {
      var x = pa[i] || 0, y = pb[i] || 0;
      if (x !== y) return x > y;
    }
    return false;
  }

  function installedVersion() {
    var v;
    try {
      v = env.version();
    } catch (e) {
      v = '';
    }
    return v === undefined || v === null ? '' : String(v);
  }

  function updateAvailable() { return isNewer(data.latestVersion, installedVersion()); }

  function isBusy() {
    return data.status === STATUS.CHECKING || data.status === STATUS.DOWNLOADING || data.status === STATUS.INSTALLING;
  }

  function canInstall() { return !!data.target; }

  // ---- state changes ----

  function notify() {
    listeners.slice().forEach(function (fn) {
      try {
        fn(data);
      } catch (e) {
        console.error('AppUpdate listener failed', e);
      }
    });
  }

  function setStatus(status, error) {
    data.status = status;
    data.error = error === undefined || error === null ? null : error;
    notify();
  }

  function translate(text) { return env.translate(text); }

  // message: the translated text the window shows; detail goes to the console.
  function fail(action, message, detail) {
    console.warn('Update ' + action + ' failed:', detail);
    data.failedAction = action;
    setStatus(STATUS.ERROR, message);
  }

  function platformEntry(text) {
    for (var i = 0; i < PLATFORMS.length; i++) if (PLATFORMS[i].test.test(text)) return PLATFORMS[i];
    return null;
  }

  function platformKey() {
    if (data.target && typeof data.target.platform === 'string' && data.target.platform) return data.target.platform;
    var entry = platformEntry(env.platform());
    return entry ? entry.key : '';
  }

  // ---- the manifest ----

  function withTimeout(promise, ms, onTimeout) {
    return new Promise(function (resolve, reject) {
      var timer = env.setTimeout(function () {
        if (onTimeout) onTimeout();
        reject(new Error('no answer within ' + ms + ' ms'));
      }, ms);
      promise.then(function (v) { env.clearTimeout(timer); resolve(v); },
        function (e) { env.clearTimeout(timer); reject(e); });
    });
  }

  function parseManifest(text) {
    var doc;
    try {
      doc = JSON.parse(String(text));
    } catch (e) {
      throw new Error('the manifest is not JSON');
    }
    if (!doc || typeof doc !== 'object' || Array.isArray(doc)) throw new Error('the manifest is not a JSON object');
    return doc;
  }

  function requestManifest(url, ms) {
    var desk = env.desk();
    if (desk) {
      var asked;
      try {
        asked = Promise.resolve(desk.readWEBPage(url));
      } catch (e) {
        asked = Promise.reject(e);
      }
      return withTimeout(asked, ms).then(parseManifest);
    }
    var abort = typeof AbortController === 'function' ? new AbortController() : null;
    var asking;
    try {
      asking = Promise.resolve(env.fetch(url, { cache: 'no-store', signal: abort ? abort.signal : undefined }))
        .then(function (res) {
          if (!res.ok) throw new Error(((res.statusText || 'HTTP status') + ' ' + res.status).trim());
          return res.text();
        });
    } catch (e) {
      asking = Promise.reject(e);
    }
    return withTimeout(asking, ms, function () { if (abort) abort.abort(); }).then(parseManifest);
  }

  // ---- operations ----

  function check() {
    if (pending) return pending;
    if (isBusy()) return Promise.resolve(false);
    var src = loadSource();
    data.failedAction = null;
    setStatus(STATUS.CHECKING);
    var url = baseUrl();
    var manifest = textOf(src, 'manifest');
    var done = function (answer) { pending = null; return answer; };
    if (!url || !manifest) {
      fail('check', translate('Update check failed'), 'info/update.json has no url or manifest');
      return Promise.resolve(false);
    }
    var limit = typeof src.timeout === 'number' && src.timeout > 0 ? src.timeout : DEFAULT_TIMEOUT;
    pending = targetKnown.then(function () {
      var key = platformKey();
      if (!key) {
        done();
        fail('check', translate('Update check failed'), 'no published build for ' + env.platform());
        return false;
      }
      return requestManifest(url + '/' + key + '/' + manifest, limit).then(function (doc) {
        var oem = textOf(src, 'oem');
        var v = oem && own(doc, oem) && typeof doc[oem] === 'string' ? doc[oem] : null;
        data.latestVersion = v;
        data.lastCheckTimestamp = env.now();
        var available = updateAvailable();
        done();
        setStatus(available ? STATUS.AVAILABLE : STATUS.IDLE);
        return available;
      }, function (e) {
        done();
        fail('check', translate('Update check failed'), errorText(e));
        return false;
      });
    });
    return pending;
  }

  function progressOf(message) {
    var m = message;
    if (typeof m === 'string') {
      try { m = JSON.parse(m); } catch (e) { return; }
    }
    if (!m || typeof m !== 'object' || typeof m.progress !== 'number' || !isFinite(m.progress)) return;
    data.progress = m.progress < 0 ? -1 : Math.min(100, Math.round(m.progress * 100));
    notify();
  }

  function update() {
    if (!canInstall() || isBusy()) return Promise.resolve(false);
    var api = env.api();
    data.progress = 0;
    data.downloadedPath = null;
    data.failedAction = null;
    setStatus(STATUS.DOWNLOADING);
    var call;
    try {
      var channel = new api.Channel();
      channel.onmessage = progressOf;
      call = Promise.resolve(api.invoke('update_download', { onProgress: channel }));
    } catch (e) {
      call = Promise.reject(e);
    }
    return call.then(function (path) {
      data.downloadedPath = path === undefined || path === null ? null : String(path);
      data.progress = 100;
      setStatus(STATUS.READY);
      return true;
    }, function (e) {
      data.progress = 0;
      var text = errorText(e);
      if (text === CANCELED) setStatus(updateAvailable() ? STATUS.AVAILABLE : STATUS.IDLE);
      else fail('download', translate('Download failed'), text);
      return false;
    });
  }

  function cancel() {
    if (data.status !== STATUS.DOWNLOADING) return Promise.resolve();
    var asked;
    try {
      asked = Promise.resolve(env.api().invoke('update_cancel', {}));
    } catch (e) {
      asked = Promise.reject(e);
    }
    return asked.then(function () {}, function (e) { console.warn('Update cancel failed', e); });
  }

  function install() {
    if (!data.downloadedPath || isBusy()) return Promise.resolve(false);
    data.failedAction = null;
    setStatus(STATUS.INSTALLING);
    var asked;
    try {
      asked = Promise.resolve(env.api().invoke('update_install', { path: data.downloadedPath }));
    } catch (e) {
      asked = Promise.reject(e);
    }
    // On success the host restarts or ends the program.
    return asked.then(function () { return true; }, function (e) {
      fail('install', translate('Installation failed'), errorText(e));
      return false;
    });
  }

  function retry() {
    if (data.failedAction === 'install' && data.downloadedPath) return install();
    if (data.failedAction === 'download') return update();
    return check();
  }

  function packages() {
    if (data.target) return [{ label: '', url: String(data.target.url || '') }];
    var entry = platformEntry(env.platform());
    var all = loadSource().packages;
    var files = entry && own(all, entry.os) && Array.isArray(all[entry.os]) ? all[entry.os] : [];
    files = files.filter(function (f) { return typeof f === 'string' && f !== ''; });
    var base = baseUrl();
    return files.map(function (file) {
      var dot = file.lastIndexOf('.');
      return { label: files.length > 1 && dot >= 0 ? file.slice(dot) : '', url: base + '/' + file };
    });
  }

  function download(url) {
    var desk = env.desk();
    if (desk) {
      try {
        desk.openBrowser(url);
        return;
      } catch (e) {
        console.warn('openBrowser failed', e);
      }
    }
    env.open(url);
  }

  function onChange(listener) {
    if (typeof listener !== 'function') throw new TypeError('AppUpdate.onChange: the listener is not a function');
    listeners.push(listener);
  }

  // ---- at load ----

  function askTarget() {
    var api = env.api();
    if (!api || typeof api.invoke !== 'function') {
      settleTarget();
      return;
    }
    var asked;
    try {
      asked = Promise.resolve(api.invoke('update_current_version', {}));
    } catch (e) {
      asked = Promise.reject(e);
    }
    asked.then(function (info) {
      data.target = info && typeof info === 'object' && Object.keys(info).length ? info : null;
    }, function (e) {
      if (errorText(e).indexOf('not found') < 0) console.warn('Update target unavailable', e);
    }).then(function () { settleTarget(); });
  }

  function uiReady() {
    if (startupScheduled) return;
    startupScheduled = true;
    var delay = loadSource().startupDelay;
    env.setTimeout(function () { check(); }, typeof delay === 'number' && delay > 0 ? delay : 0);
  }

  askTarget();
  document.addEventListener(UI_READY, uiReady);

  return {
    data: data,
    STATUS: STATUS,
    installedVersion: installedVersion,
    versionParts: versionParts,
    isNewer: isNewer,
    updateAvailable: updateAvailable,
    isBusy: isBusy,
    canInstall: canInstall,
    check: check,
    update: update,
    cancel: cancel,
    install: install,
    retry: retry,
    packages: packages,
    download: download,
    onChange: onChange,
    // Replaces parts of what the module takes from the page (version, translate, ...); a part it does
    // not take, or one that is not a function, throws.
    configure: function (parts) {
      Object.keys(parts || {}).forEach(function (k) {
        if (!Object.prototype.hasOwnProperty.call(env, k)) throw new Error('AppUpdate.configure: no part ' + k);
        if (typeof parts[k] !== 'function') throw new TypeError('AppUpdate.configure: ' + k + ' is not a function');
        env[k] = parts[k];
      });
    }
  };
})();

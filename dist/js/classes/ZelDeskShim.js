// ZelDeskShim: builds the desktop object `zelDesk` over the host's three channels:
// blocking bridge calls to the zel scheme, named commands (window.__HALVEC__.invoke) and host events
// (window.__HALVEC__.listen). Every method is a named function expression with a fixed parameter
// list, because page code reads those lists from the source text and picks call forms by them.
(function ZelDeskShim() {
  'use strict';

  if (window.zelDesk) {
    console.warn('zelDesk already defined; ZelDeskShim will not overwrite it');
    return;
  }
  var H = window.__HALVEC__;
  if (!H || typeof H.invoke !== 'function') {
    console.warn('window.__HALVEC__ is missing: the page runs outside the desktop shell; zelDesk is not installed');
    return;
  }

  var SYNC_URL = /windows/i.test(navigator.userAgent) ? 'http://zel.localhost/call' : 'zel://localhost/call';
  var RELEASE_FALLBACK = 'webkitgtk';
  var FINAL_COPY_STATES = ['complete', 'MD5 Error', 'error', 'busy'];

  // Parameter counts of the methods, the part of the interface that page code reads.
  var ARITY = {
    applicationPath: 0, getStoragePath: 0, getTempPath: 0, getQTRelease: 0,
    readFile: 1, readAbsoluteFile: 1, writeFile: 2, writeFileAbsolute: 2, writeFileAbsoluteFromBase64: 2,
    writeFileAbsoluteFromHEXString: 2, writeFileAbsoluteFromImageData: 2, deleteFile: 1, deleteAbsoluteFile: 1,
    fileList: 1, folderList: 1, fileCopy: 2, fileCopyAbsolute: 2, copyAbsoluteFileInZELManager: 2,
    MD5: 1, MD5file: 1, imageFileInfo: 1, clearProject: 0, loadProject: 3, loadProjectConfig: 3, saveProject: 4,
    encodeAccount: 1, saveToDownloads: 2, ETSProject_fileList: 1, ETSProject_readFile: 2, ETSProject_refusal: 2,
    getOpenFileName: 3, getSaveFileName: 3, selectFolder: 1, choosePath: 0, selectImage: 2, readAnyFile: 1,
    selectFileToCopyInZELManager: 3, saveFile: 4,
    ZELConnect: 5, ZELDisconnect: 0, ZELIsConnected: 0, ZELSerial: 1, ZELDatabaseMD5: 1, ZELExecute: 2,
    ZELConsole: 2, sendParameterValue: 3, ZELQuantumCommand: 1, ZELMessageSend: 2, ZELQueryParametersUID: 0,
    ZELQueryParameterValue: 1, ZELEnableBusDebug: 1, ZELSetHeartBeatTimeOut: 1, ZELGetHeartBeatTimeOut: 0,
    ZELGuardian: 2, ZELStartKNXGateway: 0, ZELStopKNXGateway: 0, ZELCopyFile: 3, ZELInstallPlugin: 4,
    ZELUpload: 2, ZELDownload: 2, ZELUploadDownloadDone: 0, ZELCreateFolder: 2, ZELDeleteFile: 2,
    ZELDeleteFolder: 2, abortLoading: 0,
    openBrowser: 1, OpenBrowserPage: 1, setWindowTitle: 1, exit: 0, WEBGet: 2, WEBPost: 3, readWEBPage: 1,
    isHalvecOnline: 0, discover: 1, downloadFile: 4,
    LogWindow: 2, ZELManagerDebug: 1, queryExecute: 1, updateParameter: 1, SetWorkingPath: 1
  };

  // ---- channels -------------------------------------------------------------------------------

  function errorText(e) {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  }

  // Operations that change no file: the project folder emptied by clearProject stays empty through them.
  var READ_ONLY = { applicationPath: 1, getStoragePath: 1, getTempPath: 1, getQTRelease: 1, readFile: 1,
    readAbsoluteFile: 1, fileList: 1, folderList: 1, MD5: 1, MD5file: 1, imageFileInfo: 1, jsLog: 1 };
  var projectCleared = false;

  // A bridge call to the zel scheme, blocking the page unless later; send() it with body(op, args).
  function request(op, later) {
    if (READ_ONLY[op] !== 1) projectCleared = false;
    var xhr = new XMLHttpRequest();
    xhr.open('POST', SYNC_URL, later);
    xhr.setRequestHeader('Content-Type', 'text/plain;charset=UTF-8');
    return xhr;
  }

  function body(op, args) {
    return JSON.stringify({ op: op, args: args || [] });
  }

  function sync(op, args) {
    var xhr = request(op, false);
    xhr.send(body(op, args));
    return replyValue(op, xhr.responseText);
  }

  // A reply may send one large text after its envelope line, as it is: {"ok":true,"raw":true} (the
  // value is the text) or {"ok":true,"raw":"key","value":{...}} (the text is the value's member key).
  var RAW_REPLY = '{"ok":true,"raw":';

  function parseReply(text) {
    if (text.lastIndexOf(RAW_REPLY, 0) !== 0) return JSON.parse(text);
    var nl = text.indexOf('\n');
    if (nl < 0) return null;
    var reply = JSON.parse(text.slice(0, nl));
    var raw = text.slice(nl + 1);
    if (reply.raw === true) reply.value = raw;
    else if (typeof reply.raw === 'string' && reply.value && typeof reply.value === 'object') reply.value[reply.raw] = raw;
    else return null;
    return reply;
  }

  function replyValue(op, text) {
    var reply;
    try {
      reply = parseReply(text);
    } catch (e) {
      throw new Error('zelDesk.' + op + ': malformed host reply: ' + text);
    }
    if (!reply || typeof reply !== 'object') throw new Error('zelDesk.' + op + ': malformed host reply: ' + text);
    if (reply.ok !== true) throw new Error('zelDesk.' + op + ': ' + reply.error);
    return reply.value;
  }

  function syncSafe(op, args, fallback) {
    try {
      return sync(op, args);
    } catch (e) {
      console.error(errorText(e));
      return fallback;
    }
  }

  // The same call without blocking the page: a promise of what syncSafe answers.
  function laterSafe(op, args, fallback) {
    return new Promise(function (resolve, reject) {
      var xhr = request(op, true);
      xhr.onload = function () {
        try { resolve(replyValue(op, xhr.responseText)); } catch (e) { reject(e); }
      };
      xhr.onerror = function () { reject(new Error('zelDesk.' + op + ': no host reply')); };
      xhr.send(body(op, args));
    }).catch(function (e) {
      console.error(errorText(e));
      return fallback;
    });
  }

  function invoke(command, payload, texts) {
    projectCleared = false;
    try {
      return Promise.resolve(H.invoke(command, payload || {}, texts));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function fire(command, payload) {
    invoke(command, payload).catch(function (e) {
      console.error('zelDesk.' + command + ' failed:', e);
    });
  }

  function withCallback(promise, cb, onError, label) {
    function call(value) {
      if (typeof cb !== 'function') return;
      try {
        cb(value);
      } catch (e) {
        console.error((label || 'zelDesk') + ' callback threw:', e);
      }
    }
    promise.then(call, function (e) {
      console.error((label || 'zelDesk') + ' failed:', e);
      if (onError) call(onError(errorText(e)));
    });
  }

  function channel(onmessage) {
    var ch = new H.Channel();
    ch.onmessage = onmessage;
    return ch;
  }

  function text(v) {
    return v === undefined || v === null ? '' : String(v);
  }

  // ---- module state ---------------------------------------------------------------------------

  var cache = new Map();
  var connected = false;
  var connectionCallback = null;
  var messageCallbacks = new Map();
  var heartbeat = '120000';
  var copyBusy = false;
  var openFileCallback = null;

  function invalidate(path) {
    cache.delete('readFile ' + path);
    cache.delete('readAbsoluteFile ' + path);
  }

  // The project operations change the host's folders (the project, its staging and temp files): every
  // cached read goes.
  function forgetProject() {
    cache.clear();
  }

  function cachedRead(op, path) {
    var key = op + ' ' + path;
    if (cache.has(key)) return cache.get(key);
    var value = sync(op, [path]);
    cache.set(key, value);
    return value;
  }

  // Copies `source` into the folder `dest`; the destination path, "Source not found" or false.
  function copyInto(source, dest) {
    var src = text(source);
    var name = src.slice(src.lastIndexOf('/') + 1);
    if (!name) return false;
    var target = text(dest).replace(/\/+$/, '') + '/' + name;
    invalidate(target);
    return syncSafe('fileCopyAbsolute', [src, target], false);
  }

  function preferenceIsTrue(key) {
    try {
      return window.presenter.preferences.getParameter(key) === true;
    } catch (e) {
      return false;
    }
  }

  function firstEmitter(message) {
    var s = text(message);
    var bar = s.indexOf('|');
    return bar < 0 ? s : s.slice(0, bar);
  }

  // Fetched once; the page reads these in hot paths.
  var constants = {
    applicationPath: syncSafe('applicationPath', [], ''),
    getStoragePath: syncSafe('getStoragePath', [], ''),
    getTempPath: syncSafe('getTempPath', [], ''),
    getQTRelease: syncSafe('getQTRelease', [], RELEASE_FALLBACK)
  };

  function transfer(command, path, cb, extra) {
    if (!connected) return 'Not Ready';
    var payload = { path: text(path), onProgress: channel(function (m) { if (typeof cb === 'function') cb(m); }) };
    if (extra) Object.keys(extra).forEach(function (k) { payload[k] = extra[k]; });
    invoke(command, payload).catch(function (e) {
      console.error('zelDesk.' + command + ' failed:', e);
      if (typeof cb === 'function') {
        cb({ GetPercentage: '0', IsEnd: 'true', GetError: 1, GetInfo: errorText(e), status: 'error' });
      }
    });
    return '';
  }

  // A shell request; a positive limit in ms goes to the host in whole seconds, rounded up.
  // withCallback without a mapping, whose failure goes to `errback` when there is one.
  function withErrback(promise, cb, errback, label) {
    withCallback(promise, cb, null, label);
    if (typeof errback !== 'function') return;
    promise.catch(function (e) {
      try {
        errback(errorText(e));
      } catch (err) {
        console.error(label + ' error callback threw:', err);
      }
    });
  }

  function shellArgs(command, limitMs) {
    var args = { command: text(command) };
    var ms = Number(limitMs);
    if (isFinite(ms) && ms > 0) args.timeoutSecs = Math.ceil(ms / 1000);
    return args;
  }

  function serverFileCommand(command, path, cb) {
    if (!connected) return;
    withCallback(invoke(command, { path: text(path) }), cb, null, 'zelDesk.' + command);
  }

  // ---- the desktop object ---------------------------------------------------------------------

  var desk = {
    applicationPath: function applicationPath() { return constants.applicationPath; },
    getStoragePath: function getStoragePath() { return constants.getStoragePath; },
    getTempPath: function getTempPath() { return constants.getTempPath; },
    getQTRelease: function getQTRelease() { return constants.getQTRelease; },

    readFile: function readFile(path) { return cachedRead('readFile', path); },
    readAbsoluteFile: function readAbsoluteFile(path) { return cachedRead('readAbsoluteFile', path); },
    writeFile: function writeFile(path, content) {
      invalidate(path);
      return sync('writeFile', [path, content]);
    },
    writeFileAbsolute: function writeFileAbsolute(path, content) {
      invalidate(path);
      return sync('writeFileAbsolute', [path, content]);
    },
    writeFileAbsoluteFromBase64: function writeFileAbsoluteFromBase64(path, data) {
      invalidate(path);
      return sync('writeFileAbsoluteFromBase64', [path, data]);
    },
    writeFileAbsoluteFromHEXString: function writeFileAbsoluteFromHEXString(path, data) {
      invalidate(path);
      return sync('writeFileAbsoluteFromHEXString', [path, data]);
    },
    writeFileAbsoluteFromImageData: function writeFileAbsoluteFromImageData(path, data) {
      invalidate(path);
      return sync('writeFileAbsoluteFromImageData', [path, data]);
    },
    deleteFile: function deleteFile(path) {
      invalidate(path);
      return syncSafe('deleteFile', [path], false);
    },
    deleteAbsoluteFile: function deleteAbsoluteFile(path) {
      invalidate(path);
      return syncSafe('deleteAbsoluteFile', [path], false);
    },
    fileList: function fileList(path) { return syncSafe('fileList', [path], '[]'); },
    folderList: function folderList(path) { return syncSafe('folderList', [path], '[]'); },
    fileCopy: function fileCopy(source, dest) {
      invalidate(dest);
      return syncSafe('fileCopy', [source, dest], false);
    },
    fileCopyAbsolute: function fileCopyAbsolute(source, dest) {
      invalidate(dest);
      return syncSafe('fileCopyAbsolute', [source, dest], false);
    },
    copyAbsoluteFileInZELManager: function copyAbsoluteFileInZELManager(source, dest) {
      return copyInto(source, dest);
    },
    MD5: function MD5(path) { return syncSafe('MD5', [path], ''); },
    MD5file: function MD5file(path) { return syncSafe('MD5file', [path], ''); },
    imageFileInfo: function imageFileInfo(path) {
      return syncSafe('imageFileInfo', [path], '{"width":0,"height":0}');
    },
    clearProject: function clearProject() {
      // nothing reached the host since the last clear: the folder is still empty
      if (projectCleared) return true;
      forgetProject();
      var done = syncSafe('clearProject', [], false);
      projectCleared = done === true;
      return done;
    },
    // The loads answer the status object {status, path, name, project (the file's JSON text), message}.
    loadProject: function loadProject(projectPath, dstDir, extension) {
      forgetProject();
      return syncSafe('loadProject', [projectPath || '', dstDir || '', extension || ''], { status: 'error' });
    },
    loadProjectConfig: function loadProjectConfig(projectPath, dstDir, extension) {
      forgetProject();
      return syncSafe('loadProjectConfig', [projectPath || '', dstDir || '', extension || ''], { status: 'error' });
    },
    saveProject: function saveProject(json, projectPath, dstDir, extension) {
      forgetProject();
      return syncSafe('saveProject', [json, projectPath || ''], '{"status":"error"}');
    },
    encodeAccount: function encodeAccount(value) { return syncSafe('encodeAccount', [text(value)], ''); },
    saveToDownloads: function saveToDownloads(fileName, base64) {
      return syncSafe('saveToDownloads', [text(fileName), text(base64)], '');
    },
    ETSProject_fileList: function ETSProject_fileList(projectPath) {
      return syncSafe('ETSProject_fileList', [text(projectPath)], '');
    },
    ETSProject_readFile: function ETSProject_readFile(projectPath, filePath) {
      return syncSafe('ETSProject_readFile', [text(projectPath), text(filePath)], '');
    },
    ETSProject_refusal: function ETSProject_refusal(projectPath, filePath) {
      return syncSafe('ETSProject_refusal', [text(projectPath), text(filePath)], null);
    },

    getOpenFileName: function getOpenFileName(title, path, filter) {
      return invoke('dialog_open_file', { title: text(title), path: text(path), filter: text(filter) });
    },
    getSaveFileName: function getSaveFileName(title, path, filter) {
      return invoke('dialog_save_file', { title: text(title), path: text(path), filter: text(filter) });
    },
    selectFolder: function selectFolder(title) {
      return invoke('dialog_select_folder', { title: title ? String(title) : 'Select folder' });
    },
    choosePath: function choosePath() {
      return invoke('dialog_select_folder', { title: 'Select folder' });
    },
    selectImage: function selectImage(width, height) {
      return invoke('dialog_select_image', {});
    },
    readAnyFile: function readAnyFile(ext) {
      return invoke('dialog_read_any_file', { ext: ext ? String(ext) : '*' });
    },
    selectFileToCopyInZELManager: function selectFileToCopyInZELManager(dest, title, extension) {
      var filter = arguments.length >= 3 && extension ? 'Files (*' + extension + ')' : '';
      return invoke('dialog_open_file', { title: title ? String(title) : 'Select file', path: '', filter: filter })
        .then(function (chosen) { return chosen ? copyInto(chosen, dest) : false; },
              function (e) { console.error('zelDesk.dialog_open_file failed:', e); return false; });
    },
    saveFile: function saveFile(title, dir, filter, content) {
      return invoke('dialog_save_file', { title: text(title), path: text(dir), filter: text(filter) })
        .then(function (chosen) { return chosen ? desk.writeFileAbsolute(chosen, content) : false; });
    },

    ZELConnect: function ZELConnect(ip, port, user, password, cbConnection) {
      connectionCallback = typeof cbConnection === 'function' ? cbConnection : null;
      heartbeat = '120000';
      invoke('zel_connect', { ip: text(ip), port: text(port), user: text(user), password: text(password) })
        .catch(function (e) {
          console.error('ZELConnect failed:', e);
          if (typeof cbConnection === 'function') {
            try {
              cbConnection({ connection: 'Connection State Authentication Failed' });
            } catch (err) {
              console.error('connection callback threw:', err);
            }
          }
        });
    },
    ZELDisconnect: function ZELDisconnect() {
      connected = false;
      fire('zel_disconnect');
    },
    ZELIsConnected: function ZELIsConnected() { return connected ? 'true' : 'false'; },
    ZELSerial: function ZELSerial(cb) {
      withCallback(invoke('zel_serial'), cb, null, 'zelDesk.zel_serial');
    },
    ZELDatabaseMD5: function ZELDatabaseMD5(cb) {
      withCallback(invoke('zel_database_md5'), cb, null, 'zelDesk.zel_database_md5');
    },
    // An optional third argument is the time limit in ms (the declared parameter lists stay as they are).
    ZELExecute: function ZELExecute(command, cb) {
      withCallback(invoke('zel_execute', shellArgs(command, arguments[2])), cb,
        function () { return ''; }, 'zelDesk.zel_execute');
    },
    ZELConsole: function ZELConsole(command, cb) {
      if (!connected) return;
      withCallback(invoke('zel_console', shellArgs(command, arguments[2])), cb,
        function (err) { return { status: '', error: err }; }, 'zelDesk.zel_console');
    },
    sendParameterValue: function sendParameterValue(uid, type, value) {
      if (!connected) return;
      fire('zel_send_parameter_value', { uid: text(uid), valueType: text(type), value: text(value) });
    },
    ZELQuantumCommand: function ZELQuantumCommand(payload) {
      if (!connected) return;
      fire('zel_quantum_command', { payload: text(payload) });
    },
    ZELMessageSend: function ZELMessageSend(message, cb) {
      if (typeof cb === 'function') messageCallbacks.set(firstEmitter(message), cb);
      if (!connected) return false;
      fire('zel_message_send', { message: text(message) });
      return true;
    },
    ZELQueryParametersUID: function ZELQueryParametersUID() {
      if (!connected) return 'true';
      fire('zel_query_parameters_uid');
      return 'false';
    },
    ZELQueryParameterValue: function ZELQueryParameterValue(uid) {
      if (!connected) return 'true';
      var digits = /^\d+/.exec(text(uid));
      if (digits) fire('zel_query_parameter_value', { uid: Number(digits[0]) });
      return 'false';
    },
    ZELEnableBusDebug: function ZELEnableBusDebug(enable) {
      fire('zel_enable_bus_debug', { enable: enable === true || enable === 'true' });
    },
    ZELSetHeartBeatTimeOut: function ZELSetHeartBeatTimeOut(timeout) {
      if (connected) heartbeat = text(timeout);
    },
    ZELGetHeartBeatTimeOut: function ZELGetHeartBeatTimeOut() { return heartbeat; },
    // An optional third argument hears the error text of a failure (the callback does not).
    ZELGuardian: function ZELGuardian(command, cb) {
      if (!connected) return;
      withErrback(invoke('zel_guardian', { command: text(command) }), cb, arguments[2], 'zelDesk.zel_guardian');
    },
    // Optional arguments: a callback for the end and one for the error text of a failure.
    ZELStartKNXGateway: function ZELStartKNXGateway() {
      if (connected) withErrback(invoke('zel_start_knx_gateway'), arguments[0], arguments[1], 'zelDesk.zel_start_knx_gateway');
    },
    ZELStopKNXGateway: function ZELStopKNXGateway() {
      if (connected) withErrback(invoke('zel_stop_knx_gateway'), arguments[0], arguments[1], 'zelDesk.zel_stop_knx_gateway');
    },
    ZELCopyFile: function ZELCopyFile(source, fileName, cb) {
      if (copyBusy) return JSON.stringify({ status: 'busy' });
      if (!connected) return '';
      copyBusy = true;
      var onProgress = channel(function (m) {
        if (m && FINAL_COPY_STATES.indexOf(m.status) >= 0) copyBusy = false;
        if (typeof cb === 'function') cb(m);
      });
      invoke('zel_copy_file', { source: text(source), fileName: text(fileName), onProgress: onProgress })
        .catch(function (e) {
          copyBusy = false;
          console.error('ZELCopyFile failed:', e);
          if (typeof cb === 'function') cb({ status: 'error', message: errorText(e) });
        });
      return JSON.stringify({ status: 'copy in progress' });
    },
    ZELInstallPlugin: function ZELInstallPlugin(source, installPath, cbUpload, cbInstall) {
      desk.ZELCopyFile(source, 'plugin.tar.gz', cbUpload);
      return '';
    },
    ZELUpload: function ZELUpload(path, cbUpload) {
      return transfer('zel_upload', path, cbUpload, null);
    },
    ZELDownload: function ZELDownload(path, cbDownload) {
      return transfer('zel_download', path, cbDownload, preferenceIsTrue('fastDownload') ? { fast: true } : null);
    },
    ZELUploadDownloadDone: function ZELUploadDownloadDone() {},
    ZELCreateFolder: function ZELCreateFolder(path, cb) { serverFileCommand('zel_create_folder', path, cb); },
    ZELDeleteFile: function ZELDeleteFile(path, cb) { serverFileCommand('zel_delete_file', path, cb); },
    ZELDeleteFolder: function ZELDeleteFolder(path, cb) { serverFileCommand('zel_delete_folder', path, cb); },
    abortLoading: function abortLoading() {
      connected = false;
      fire('zel_disconnect');
    },

    openBrowser: function openBrowser(url) { fire('open_browser', { url: text(url) }); },
    OpenBrowserPage: function OpenBrowserPage(url) { fire('open_browser', { url: text(url) }); },
    setWindowTitle: function setWindowTitle(title) { fire('set_window_title', { title: text(title) }); },
    exit: function exit() { fire('exit_app'); },
    onOpenFile: function onOpenFile(cb, cbNone) {
      openFileCallback = typeof cb === 'function' ? cb : null;
      function none() {
        if (typeof cbNone === 'function') cbNone();
      }
      Promise.resolve(H.listen('zel://open-file', function (event) {
        if (openFileCallback) openFileCallback(event && event.payload);
      })).then(function () {
        return invoke('take_startup_file');
      }).then(function (path) {
        if (path) {
          if (openFileCallback) openFileCallback(path);
        } else {
          none();
        }
      }, function (e) {
        if (errorText(e).indexOf('not found') < 0) console.error('zelDesk.take_startup_file failed:', e);
        none();
      });
    },
    WEBGet: function WEBGet(url, cb) {
      withCallback(invoke('web_get', { url: text(url) }).then(parseIfJson), cb, null, 'zelDesk.web_get');
    },
    WEBPost: function WEBPost(url, parameters, cb) {
      withCallback(invoke('web_post', { url: text(url), contentType: '', body: text(parameters) }).then(parseIfJson),
        cb, null, 'zelDesk.web_post');
    },
    readWEBPage: function readWEBPage(url) { return invoke('web_get', { url: text(url) }); },
    isHalvecOnline: function isHalvecOnline() { return invoke('is_halvec_online'); },
    discover: function discover(cb) {
      var onDevice = channel(function (d) {
        if (typeof d === 'string') {
          try { d = JSON.parse(d); } catch (e) { return; }
        }
        if (!d || typeof cb !== 'function') return;
        try {
          cb(d.ip + '|' + d.raw, d.raw);
        } catch (e) {
          console.error('discover callback threw:', e);
        }
      });
      invoke('zel_discover', { onDevice: onDevice }).catch(function (e) {
        console.error('zelDesk.zel_discover failed:', e);
      });
    },
    downloadFile: function downloadFile(source, length, dest, cb) {
      var onProgress = channel(function (m) { if (typeof cb === 'function') cb(m); });
      invoke('download_file', { url: text(source), dest: text(dest), onProgress: onProgress }).catch(function (e) {
        console.error('zelDesk.download_file failed:', e);
        if (typeof cb === 'function') cb({ status: 'download failed', length: 0, copied: 0, percent: 0 });
      });
      return '';
    },

    LogWindow: function LogWindow(level, message) { console.log('[zel:' + level + ']', message); },
    ZELManagerDebug: function ZELManagerDebug(message) { console.debug('[zel]', message); },
    queryExecute: function queryExecute(query) { console.debug('[zel:query]', query); },
    updateParameter: function updateParameter(json) { console.debug('[zel:updateParameter]', json); },
    SetWorkingPath: function SetWorkingPath(path) { console.warn('SetWorkingPath is host-managed; ignoring', path); }
  };

  function parseIfJson(value) {
    if (typeof value !== 'string') return value;
    try {
      return JSON.parse(value);
    } catch (e) {
      return value;
    }
  }

  // ---- host events ----------------------------------------------------------------------------

  function callEach(handlers, payload) {
    handlers.forEach(function (h) {
      var fn = h.target && h.target[h.name];
      if (typeof fn !== 'function') return;
      try {
        fn.call(h.target, Object.assign({}, payload));
      } catch (e) {
        console.error(h.label + ' threw:', e);
      }
    });
  }

  function onConnection(event) {
    var payload = (event && event.payload) || {};
    var state = payload.connection;
    connected = state === 'Connection Ready';
    if (!connectionCallback) return;
    try {
      connectionCallback({ connection: state });
    } catch (e) {
      console.error('connection callback threw:', e);
    }
  }

  function onParameter(event) {
    var payload = event && event.payload;
    var qt = window.QT;
    if (!qt || !payload) return;
    var handlers = [{ target: qt, name: 'updateParameter', label: 'QT.updateParameter' }];
    if (payload.ParameterID === '999997' && (payload.frameScope === 'Write' || payload.frameScope === 'Physical')) {
      handlers.push({ target: qt, name: 'updateParameterFromLogicChannel', label: 'QT.updateParameterFromLogicChannel' });
    }
    callEach(handlers, payload);
  }

  function onQuantum(event) {
    var payload = event && event.payload;
    var app = window.application;
    if (!app || typeof app.feedback !== 'function' || !payload || typeof payload.message !== 'string') return;
    try {
      app.feedback(payload.message.split('"').join('|||'));
    } catch (e) {
      console.error('application.feedback threw:', e);
    }
  }

  function unescapeMessage(data) {
    if (data.indexOf('\\') < 0) return data;
    try {
      var s = JSON.parse('"' + data + '"');
      return typeof s === 'string' ? s : data;
    } catch (e) {
      return data;
    }
  }

  function onMessage(event) {
    var payload = event && event.payload;
    if (!payload || typeof payload.data !== 'string') return;
    var data = unescapeMessage(payload.data);
    var cb = messageCallbacks.get(firstEmitter(data));
    if (!cb) return;
    try {
      cb(data);
    } catch (e) {
      console.error('ZELMessageSend callback threw:', e);
    }
  }

  [['zel://connection', onConnection], ['zel://parameter', onParameter],
   ['zel://quantum', onQuantum], ['zel://message', onMessage]].forEach(function (pair) {
    try {
      Promise.resolve(H.listen(pair[0], pair[1])).catch(function (e) {
        console.error('listen ' + pair[0] + ' failed:', e);
      });
    } catch (e) {
      console.error('listen ' + pair[0] + ' failed:', e);
    }
  });

  // ---- further window globals -----------------------------------------------------------------

  window.zelDeskFeatures = Object.freeze({ fastDownload: true });

  // The protected password store (the user's keyring). A read throws the host's error text, which never
  // holds the secret; a write or a removal answers a promise at once (the store may take seconds to answer)
  // that rejects with that text.
  window.zelDeskSecrets = Object.freeze({
    // the secret under name, "" when there is none
    read: function read(name) { return text(sync('secretRead', [text(name)])); },
    write: function write(name, secret) { return invoke('secret_write', { name: text(name), secret: text(secret) }); },
    remove: function remove(name) { return invoke('secret_remove', { name: text(name) }); },
    // the name of a connection history entry's secret
    nameOf: function nameOf(address, port, user) { return text(sync('secretName', [text(address), text(port), text(user)])); }
  });

  window.zelOpenWebConfigurator = function zelOpenWebConfigurator(port) {
    var n = Number(port);
    var args = port !== undefined && port !== null && n !== 0 && !isNaN(n) ? { port: n } : {};
    return invoke('zel_open_web_configurator', args).catch(function (e) {
      console.error('zelOpenWebConfigurator failed:', e);
      if (typeof window.zelAlert === 'function') window.zelAlert(errorText(e));
    });
  };

  // File operations the background save runs while the page goes on: each answers a promise of what
  // zelDesk's method of the same name answers.
  window.zelDeskLater = Object.freeze({
    fileList: function fileList(path) { return laterSafe('fileList', [path], '[]'); },
    fileCopyAbsolute: function fileCopyAbsolute(source, dest) {
      invalidate(dest);
      return laterSafe('fileCopyAbsolute', [source, dest], false).then(function (r) { invalidate(dest); return r; });
    },
    deleteAbsoluteFile: function deleteAbsoluteFile(path) {
      invalidate(path);
      return laterSafe('deleteAbsoluteFile', [path], false).then(function (r) { invalidate(path); return r; });
    }
  });

  window.zelDeskSaveProjectAsync = function zelDeskSaveProjectAsync(json, projectPath) {
    forgetProject();
    // the project text travels beside the arguments, not escaped into their JSON
    return invoke('save_project_async', { projectPath: text(projectPath) }, { json: text(json) }).then(function (status) {
      forgetProject();
      return typeof status === 'string' ? JSON.parse(status) : status;
    }, function (e) {
      forgetProject();
      throw e;
    });
  };

  // Runtime asset URLs: files the program writes at run time exist only on disk.
  var ON_DISK_MARKERS = [
    ['project/assets/', '/data/project/assets/'],
    ['assets/icons/cache/', '/data/html/assets/icons/cache/']
  ];

  function normalisePath(p) {
    var s = text(p).replace(/\\/g, '/');
    var kept = [];
    s.split('/').forEach(function (seg) {
      if (!seg || seg === '.') return;
      if (seg === '..') kept.pop();
      else kept.push(seg);
    });
    return (s.charAt(0) === '/' ? '/' : '') + kept.join('/');
  }

  function resolveOnDiskAsset(src) {
    if (typeof src !== 'string' || !src) return null;
    if (/^(asset|data|blob|https?):/i.test(src)) return null;
    if (/^file:/i.test(src)) return '/' + src.slice(5).replace(/^\/+/, '');
    for (var i = 0; i < ON_DISK_MARKERS.length; i++) {
      var at = src.indexOf(ON_DISK_MARKERS[i][0]);
      if (at < 0) continue;
      var rest = src.slice(at + ON_DISK_MARKERS[i][0].length).split(/[?#]/)[0];
      return constants.applicationPath + ON_DISK_MARKERS[i][1] + rest;
    }
    return null;
  }

  window.zelDeskFileUrl = function zelDeskFileUrl(absolutePath, fallback) {
    try {
      return H.convertFileSrc(normalisePath(absolutePath));
    } catch (e) {
      console.warn('convertFileSrc failed for', absolutePath, e);
      return fallback;
    }
  };

  window.zelDeskFileDataUrl = function zelDeskFileDataUrl(absolutePath) {
    return syncSafe('fileDataUrl', [text(absolutePath)], '');
  };

  window.zelRewriteAssetSrc = function zelRewriteAssetSrc(src) {
    var file = resolveOnDiskAsset(src);
    return file ? window.zelDeskFileUrl(file, null) : null;
  };

  window.zelRewriteDataUrl = function zelRewriteDataUrl(src) {
    var file = resolveOnDiskAsset(src);
    return file ? window.zelDeskFileDataUrl(file) || null : null;
  };

  window.zelDeskCustomIconDataUrl = function zelDeskCustomIconDataUrl(srcId) {
    var folders = [constants.getStoragePath + '/ZELManager/assets/icons/custom/',
                   constants.applicationPath + '/data/project/assets/icons/'];
    for (var i = 0; i < folders.length; i++) {
      var url;
      try {
        url = sync('fileDataUrl', [folders[i] + text(srcId)]);
      } catch (e) {
        url = '';
      }
      if (url) return url;
    }
    console.warn('custom icon not found in storage or project:', srcId);
    return '';
  };

  // ---- arity check and installation -----------------------------------------------------------

  var problems = [];
  Object.keys(ARITY).forEach(function (name) {
    var fn = desk[name];
    if (typeof fn !== 'function') {
      problems.push(name + ' is missing');
      return;
    }
    if (fn.length !== ARITY[name]) problems.push(name + ' has arity ' + fn.length + ', expected ' + ARITY[name]);
    if (Function.prototype.toString.call(fn).indexOf('function ' + name + '(') !== 0) {
      problems.push(name + ' must be a named function expression called ' + name);
    }
  });
  if (problems.length) {
    console.error('ZelDeskShim arity contract violated:\n  ' + problems.join('\n  '));
  }

  window.zelDesk = desk;
  console.info('ZelDeskShim installed —', Object.keys(desk).length, 'bridge methods');
  try {
    sync('jsLog', ['info', 'ZelDeskShim ready [build=asyncsave+webcfg] zelRewriteAssetSrc=' +
      (typeof window.zelRewriteAssetSrc === 'function')]);
  } catch (e) { /* the marker is best effort */ }
  if (/Linux/.test(navigator.userAgent)) document.documentElement.classList.add('zm-webkitgtk');
})();

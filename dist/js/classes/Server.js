// The server object `QT` (made by the start-up script as `new Server()`): the page's one way to the
// desktop object `zelDesk`. It adds defaults, parses JSON answers, picks call forms by the desktop
// object's parameter counts, turns connection states into page topics, serialises console commands
// and runs the project autosave timer. Also defines zelHostCallback and the zelConsole queue.

// Callback slots: a forwarding function looks up its slot at each call, so a later registration
// under the same slot redirects every forwarder made for it earlier.
var zelHostCallbacks = {};
var zelHostCallbackCount = 0;

function zelHostCallback(fn, slot) {
  if (typeof fn !== 'function') return fn;
  var key;
  if (slot !== undefined && slot !== null) {
    key = String(slot);
    zelHostCallbacks[key] = fn;
  } else {
    key = 'once_' + (++zelHostCallbackCount);
    zelHostCallbacks[key] = function () {
      delete zelHostCallbacks[key];
      return fn.apply(this, arguments);
    };
  }
  return function (answer) {
    var entry = zelHostCallbacks[key];
    if (typeof entry === 'function') return entry.apply(this, arguments);
  };
}

// Console queue: one server console command in flight at a time; each command echoes an end marker
// so that a late answer of an earlier command cannot finish a later one.
var zelConsoleQueue = [];
var zelConsoleJob = null;
var zelConsoleCount = 0;
var ZEL_CONSOLE_MARKER = '__ZELCONSOLE_';

function zelConsole(cmd, cbFunc, timeout) {
  zelConsoleQueue.push({ cmd: cmd, cb: cbFunc, timeout: timeout === undefined ? 35000 : timeout, timer: null });
  zelConsoleNext();
}

function zelConsoleNext() {
  if (zelConsoleJob || zelConsoleQueue.length === 0) return;
  var job = zelConsoleQueue.shift();
  zelConsoleJob = job;
  job.marker = ZEL_CONSOLE_MARKER + (++zelConsoleCount) + '__';

  function finish(answer) {
    var status = answer && answer.status !== undefined && answer.status !== null ? String(answer.status) : '';
    if (zelConsoleJob !== job) return;
    if (status.indexOf(ZEL_CONSOLE_MARKER) >= 0 && status.indexOf(job.marker) < 0) return;
    clearTimeout(job.timer);
    zelConsoleJob = null;
    var copy = Object.assign({}, answer);
    var at = status.lastIndexOf(job.marker);
    if (at >= 0 && /^\s*$/.test(status.slice(at + job.marker.length))) status = status.slice(0, at);
    copy.status = status;
    try {
      job.cb(copy);
    } finally {
      zelConsoleNext();
    }
  }

  job.timer = setTimeout(function () { finish({ status: '', error: 'timeout' }); }, job.timeout);
  try {
    window.zelDesk.ZELConsole('( ' + job.cmd + ' ); echo ' + job.marker, zelHostCallback(finish, 'zelConsole'), job.timeout);
  } catch (e) {
    finish({ status: '', error: e && e.message ? e.message : String(e) });
  }
}

function Server() {
  var self = this;
  var NOT_DESKTOP = 'This is not a desktop application release';
  var ERROR = { status: 'error' };
  var last = { ip: '', port: '', user: '', password: '' };
  var autosaveInterval = null;

  this.COMPONENT_DIR_BY_TYPE = { aibox: 'AIBox', javascript: 'Javascript' };
  this.singleton = this;

  function desk() {
    return window.zelDesk;
  }

  // Runs `body` with the desktop object, or warns and answers `offline`.
  function withDesk(offline, body) {
    var d = desk();
    if (!d) {
      console.warn(NOT_DESKTOP);
      return typeof offline === 'object' && offline !== null ? Object.assign({}, offline) : offline;
    }
    return body(d);
  }

  function arity(name) {
    var d = desk();
    return d && typeof d[name] === 'function' ? d[name].length : -1;
  }

  function parse(text) {
    return typeof text === 'string' ? JSON.parse(text) : text;
  }

  function preferences() {
    return window.presenter && window.presenter.preferences;
  }

  // The project file extension of the loaded skin (kept in the project model), without the dot.
  function skinExtension() {
    var skin = window.model && window.model.instance ? window.model.instance.skin : undefined;
    return skin && skin.Configuration ? skin.Configuration.FileNameExtension : undefined;
  }

  function publish(topic, data) {
    window.jQuery.publish(topic, data);
  }

  function trigger(name) {
    if (window.jQuery) window.jQuery(document).trigger(name);
  }

  // ---- the server connection ----------------------------------------------------------------

  this.zel = {
    utf8Encode: function (unicodeString) {
      if (typeof unicodeString !== 'string') throw new TypeError('parameter ‘unicodeString’ is not a string');
      return unicodeString.replace(/[\u0080-\u07ff]/g, function (c) {
        var cc = c.charCodeAt(0);
        return String.fromCharCode(0xc0 | cc >> 6, 0x80 | cc & 0x3f);
      }).replace(/[\u0800-\uffff]/g, function (c) {
        var cc = c.charCodeAt(0);
        return String.fromCharCode(0xe0 | cc >> 12, 0x80 | cc >> 6 & 0x3f, 0x80 | cc & 0x3f);
      });
    },
    connect: function (ip, port, user, password, cbConnection) {
      return withDesk(undefined, function (d) {
        if (ip === undefined) {
          ip = last.ip; port = last.port; user = last.user; password = last.password;
          cbConnection = function () {};
        } else {
          last = { ip: ip, port: port, user: user, password: password };
        }
        window.zel = window.zel || {};
        window.zel.ip = ip;
        window.cached_function = cbConnection;
        function wrapper(state) {
          if (typeof window.cached_function === 'function') window.cached_function.apply(this, arguments);
          console.log('CONNECT callback:', state);
          if (state && state.connection === 'Connection Ready') {
            publish('/view/application/refresh/connection', true);
          }
        }
        return d.ZELConnect(ip, port, user, password, wrapper);
      });
    },
    disconnect: function () {
      return withDesk(undefined, function (d) {
        var v = d.ZELDisconnect();
        publish('/view/application/refresh/connection', false);
        if (window.zel) window.zel.ip = undefined;
        return v;
      });
    },
    isConnect: function () {
      return withDesk(undefined, function (d) { return d.ZELIsConnected() === 'true'; });
    },
    ZELSetHeartBeatTimeOut: function (timeout) {
      return withDesk(undefined, function (d) {
        try {
          d.ZELSetHeartBeatTimeOut(timeout);
          return undefined;
        } catch (e) {
          return 0;
        }
      });
    },
    ZELGetHeartBeatTimeOut: function () {
      return withDesk(undefined, function (d) {
        try {
          return d.ZELGetHeartBeatTimeOut();
        } catch (e) {
          return 0;
        }
      });
    },
    getComponentsValue: function () {
      return withDesk(undefined, function (d) { return d.ZELQueryParametersUID() === 'true'; });
    },
    getComponentValue: function (uid) {
      return withDesk(undefined, function (d) { return d.ZELQueryParameterValue(uid) === 'true'; });
    },
    upload: function (sPath, cbUpload) {
      return withDesk(undefined, function (d) {
        console.log('Upload in progress ' + sPath);
        var r = d.ZELUpload(sPath, zelHostCallback(cbUpload, 'upload'));
        console.log('Upload response:', r);
        return r;
      });
    },
    download: function (sPath, cbDownload) {
      return withDesk(undefined, function (d) { return d.ZELDownload(sPath, zelHostCallback(cbDownload, 'download')); });
    },
    copyFile: function (sPath, fileName, cbDownload) {
      return withDesk(undefined, function (d) {
        return d.ZELCopyFile(sPath, fileName, zelHostCallback(cbDownload, 'copyFile'));
      });
    },
    installPlugin: function (sPath, sInstallPath, cbUpload, cbInstall) {
      return withDesk(undefined, function (d) {
        return d.ZELInstallPlugin(sPath, sInstallPath, zelHostCallback(cbUpload, 'installPlugin/upload'),
          zelHostCallback(cbInstall, 'installPlugin/install'));
      });
    },
    ZELDatabaseMD5: function (cbFunc) {
      return withDesk(ERROR, function (d) { d.ZELDatabaseMD5(zelHostCallback(cbFunc)); });
    }
  };

  // ---- project ------------------------------------------------------------------------------

  function loadForm(name, projectPath, dstDir, extension) {
    return withDesk(ERROR, function (d) {
      var text = arity(name) === 2 ? d[name](projectPath || '', dstDir)
                                   : d[name](projectPath || '', dstDir, extension);
      return parse(text);
    });
  }

  this.loadProjectConfig = function (projectPath, dstDir, extension) {
    return loadForm('loadProjectConfig', projectPath, dstDir, extension);
  };

  this.loadProject = function (projectPath, dstDir, extension) {
    var status = loadForm('loadProject', projectPath, dstDir, extension);
    if (desk()) restartAutosave(self.getAutosaveTime());
    return status;
  };

  this.saveProject = function (json, projectPath, dstDir, extension) {
    if (!extension) {
      var ext = skinExtension();
      extension = '.' + (ext === undefined ? '' : ext);
    }
    var parsed;
    try { parsed = JSON.parse(json); } catch (e) { parsed = json; }
    console.log('saveProject:', parsed, projectPath, dstDir, extension);
    return withDesk(ERROR, function (d) {
      d.writeFile('../project/project.data', json);
      var text = arity('saveProject') === 4 ? d.saveProject(json, projectPath || '', dstDir, extension)
                                            : d.saveProject(json, projectPath || '', dstDir);
      return parse(text);
    });
  };

  this.clearProject = function () {
    withDesk(undefined, function (d) { d.clearProject(); });
  };

  function componentFolder(path) {
    return String(path).replace(/^(\.?\/)?components\/([^/]+)\//, function (all, prefix, type) {
      var dir = Object.prototype.hasOwnProperty.call(self.COMPONENT_DIR_BY_TYPE, type) ? self.COMPONENT_DIR_BY_TYPE[type] : type;
      return (prefix || '') + 'components/' + dir + '/';
    });
  }

  this.readFile = function (path) {
    return withDesk(undefined, function (d) { return d.readFile(componentFolder(path)); });
  };
  this.readAbsoluteFile = function (path) {
    return withDesk(undefined, function (d) { return d.readAbsoluteFile(path); });
  };
  this.writeFile = function (path, content) {
    return withDesk(undefined, function (d) { return d.writeFile(path, content); });
  };
  this.deleteFile = function (path) {
    return withDesk(undefined, function (d) { return d.deleteFile(path); });
  };
  this.writeAbsoluteFile = function (path, data) {
    return withDesk(undefined, function (d) { return d.writeFileAbsolute(path, data); });
  };
  this.writeFileAbsoluteFromBase64 = function (path, data) {
    return withDesk(undefined, function (d) { return d.writeFileAbsoluteFromBase64(path, data); });
  };
  this.writeFileAbsoluteFromImageData = function (path, data) {
    return withDesk(undefined, function (d) { return d.writeFileAbsoluteFromImageData(path, data); });
  };
  this.deleteAbsoluteFile = function (path) {
    return withDesk(undefined, function (d) { return d.deleteAbsoluteFile(path); });
  };
  // An ETS project archive: its entry names, one a line, and one entry as text ("" on failure).
  this.ETSProject_fileList = function (archive) {
    return withDesk('', function (d) { return d.ETSProject_fileList(archive); });
  };
  this.ETSProject_readFile = function (archive, entry) {
    return withDesk('', function (d) { return d.ETSProject_readFile(archive, entry); });
  };
  // Which of the host's limits the archive or its entry is past: {limit, most}, or null.
  this.ETSProject_refusal = function (archive, entry) {
    return withDesk(null, function (d) { return d.ETSProject_refusal(archive, entry); });
  };
  this.fileList = function (sRelPath) {
    return withDesk(ERROR, function (d) { return parse(d.fileList(sRelPath)); });
  };
  this.copyFile = function (strSource, strDest) {
    return withDesk(undefined, function (d) {
      var r = d.fileCopy(strSource, strDest);
      if (r === false) console.warn('Can\'t copy', strSource, 'file. File already exist or path don\'t exist');
      return r;
    });
  };
  this.copyFileAbsolute = function (strSource, strDest) {
    return withDesk(undefined, function (d) { return d.fileCopyAbsolute(strSource, strDest); });
  };
  this.copyAbsoluteFileInZELManager = function (strSource, strDest, title, extension) {
    return withDesk(undefined, function (d) {
      var r = arity('saveProject') === 3 ? d.copyAbsoluteFileInZELManager(strSource, strDest, title, extension)
                                         : d.copyAbsoluteFileInZELManager(strSource, strDest, title);
      console.log('Local file: ' + r);
      return r === '-1' || r === -1 ? null : r;
    });
  };
  this.selectFileToCopyInZELManager = function (strDest, title, extension) {
    return withDesk(undefined, function (d) {
      return arity('saveProject') === 3 ? d.selectFileToCopyInZELManager(strDest, title, extension)
                                        : d.selectFileToCopyInZELManager(strDest, title);
    });
  };
  this.getImageInfo = function (filename) {
    return withDesk(undefined, function (d) { return parse(d.imageFileInfo(filename)); });
  };
  this.selectImage = function (width, height, optional) {
    return withDesk(undefined, function (d) {
      optional = optional || {};
      var answer = d.selectImage(width, height);
      return zelMap(answer, function (answer) {
        if (!answer) {
          optional.width = undefined;
          optional.height = undefined;
          return '';
        }
        var parts = String(answer).split(',');
        optional.width = parts[1];
        optional.height = parts[2];
        return parts[0];
      });
    });
  };
  this.selectFolder = function (strTitle) {
    return withDesk(ERROR, function (d) { return d.selectFolder(strTitle); });
  };
  this.selectPath = function () {
    withDesk(undefined, function (d) { d.choosePath(); });
  };
  this.getOpenFileName = function (title, path, filter) {
    return withDesk(undefined, function (d) { return d.getOpenFileName(title, path, filter); });
  };
  this.getSaveFileName = function (title, path, filter) {
    return withDesk(undefined, function (d) { return d.getSaveFileName(title, path, filter); });
  };
  this.readAnyFile = function (ext) {
    return withDesk(undefined, function (d) { return d.readAnyFile(ext); });
  };
  this.saveEMGFile = function (strDir, strContent) {
    return withDesk(ERROR, function (d) {
      return d.saveFile('Save Group', strDir, 'ZELManager group (*.zmg)', strContent);
    });
  };
  this.getStoragePath = function () {
    return withDesk(undefined, function (d) { return d.getStoragePath() + '/ZELManager/'; });
  };
  this.getTempPath = function () {
    return withDesk(undefined, function (d) { return d.getTempPath() + '/ZELManager/'; });
  };
  this.applicationPath = function () {
    return withDesk(ERROR, function (d) { return d.applicationPath(); });
  };
  this.MD5 = function (prjFile) {
    return withDesk(ERROR, function (d) { return d.MD5(prjFile); });
  };
  this.getQTRelease = function () {
    return withDesk(ERROR, function (d) { return d.getQTRelease(); });
  };
  this.setTitle = function (str) {
    return withDesk(ERROR, function (d) { d.setWindowTitle(str); });
  };
  this.exit = function () {
    withDesk(undefined, function (d) { d.exit(); });
  };
  this.openBrowser = function (url) {
    return withDesk(ERROR, function (d) { d.openBrowser(url); });
  };
  this.downloadFile = function (srcPath, dstPath, cbFunc) {
    return withDesk(ERROR, function (d) { return d.downloadFile(srcPath, '0', dstPath, cbFunc); });
  };
  this.discover = function (cbFunc) {
    return withDesk(ERROR, function (d) { d.discover(cbFunc); });
  };
  this.abortLoading = function () {
    return withDesk(ERROR, function (d) { d.abortLoading(); });
  };
  this.sendParameterValue = function (sUId, sType, sValue) {
    return withDesk(ERROR, function (d) { d.sendParameterValue(sUId, sType, sValue); });
  };
  this.updateParameter = function (string) {
    console.log(string);
    return withDesk(ERROR, function (d) { d.updateParameter(string); });
  };
  this.queryExecute = function (strQuery) {
    withDesk(undefined, function (d) { d.queryExecute(strQuery); });
  };
  this.queryResponse = function (json) {};
  this.projectFolder = function (folder) {};
  this.ZELGuardian = function (command) {
    return withDesk(undefined, function (d) {
      d.ZELGuardian(command, function () { console.log('Command completed'); });
      return 'done';
    });
  };

  // ---- autosave -----------------------------------------------------------------------------

  this.getAutosaveTime = function () {
    var prefs = preferences();
    var v = prefs ? parseFloat(prefs.getParameter('autosaveTime')) : NaN;
    return isNaN(v) ? 0 : v;
  };

  this.setAutosaveTime = function (value, restart) {
    var minutes = typeof value === 'number' || (typeof value === 'string' && value.trim() !== '')
      ? parseFloat(value) : 0;
    if (isNaN(minutes)) minutes = 0;
    var prefs = preferences();
    if (prefs) prefs.setParameter('autosaveTime', minutes);
    if (restart === true) restartAutosave(minutes);
  };

  function restartAutosave(minutes) {
    if (autosaveInterval) clearInterval(autosaveInterval);
    autosaveInterval = null;
    var period = minutes * 60000;
    if (period > 0) autosaveInterval = setInterval(function () { self.autosave(); }, period);
  }

  this.autosave = function () {
    var prefs = preferences();
    if (!prefs || !prefs.getParameter('currentProject')) return;
    trigger('app/autosave/begin');
    setTimeout(function () { autosaveNow(prefs); }, 50);
  };

  function autosaveNow(prefs) {
    var current = prefs.getParameter('currentProject');
    var model = window.zelManager;
    var modelPath = model ? model.path : undefined;
    var ext = skinExtension();
    var extension = ext ? '.' + ext : '.zel';
    var name = String(current.projectName || '');
    var projectPath = String(current.projectPath || '');
    var dir = String(prefs.getParameter('autosaveDir') || '');
    // An empty autosave folder is the open project's own folder; a folder given with the project's
    // file name as its last component is that name's folder.
    var folder = dir !== '' ? dir : projectPath.slice(0, Math.max(projectPath.lastIndexOf('/'), 0));
    var parts = folder.replace(/\/+$/, '').split('/');
    if (parts.length > 1 && parts[parts.length - 1] === name) parts.pop();
    folder = parts.join('/');
    var base = name.toLowerCase().slice(-extension.length) === extension.toLowerCase()
      ? name.slice(0, name.length - extension.length) : name;
    var fileName = base + '_' + Date.now() + extension;
    var path = folder + '/' + fileName;
    try {
      prefs.setParameter('currentProject', { projectName: fileName, projectPath: path });
      self.writeAbsoluteFile(path, '');
      window.application.saveProject(path, false, true);
      console.log('Autosave complete!');
    } catch (e) {
      console.error('Autosave failed:', e);
      trigger('app/load/end');
    } finally {
      prefs.setParameter('currentProject', current);
      if (model) model.path = modelPath;
      trigger('app/autosave/end');
    }
  }

  window.addEventListener('load', function () {
    restartAutosave(self.getAutosaveTime());
  });
}

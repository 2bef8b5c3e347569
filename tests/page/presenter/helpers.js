'use strict';
// A page with the model, the message windows, the presenter, the project login window and the drop
// handler, over the test host. Project files live in the host's memory: path -> project JSON text.
const fs = require('node:fs');
const path = require('node:path');
const { makePage, load, until, APP, DIST, JQUERY, MD5 } = require('../harness');
const { treeFiles, FIXTURES, SKIN } = require('../types/harness');

const JQUERY_UI = path.join(__dirname, '..', '..', '..', 'node_modules', 'jquery-ui', 'dist', 'jquery-ui.js');
const MODEL_ORDER = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
const SCRIPTS = [JQUERY, MD5, 'js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js', JQUERY_UI,
  'js/jquery/jquery-methods-1.0.0.js', 'js/page-utilities.js', 'js/Presenter/Dictionary.js', 'js/Presenter/Topics.js',
  'js/Presenter/PubSub.js', 'js/Presenter/EventManager.js', 'js/Presenter/Window-alert.js',
  'js/Presenter/Window-confirm.js', 'js/Presenter/Window-loader.js', 'js/View/PasswordField.js', 'js/Presenter/Window-databaseManager.js', 'js/Presenter/ServerTransfers.js',
  'js/Presenter/Window.js', 'js/Presenter/PreferencesManager.js', ...MODEL_ORDER.map((f) => `js/Model/${f}`), 'js/classes/ComponentTypes.js', 'js/classes/TypeKit.js', 'js/View/VirtualRows.js', 'js/View/ListHeader.js',
  'components/mainframe/init.js', 'js/Presenter/UserInterface.js', 'js/Presenter/SkinLoader.js', 'js/Presenter/Presenter.js',
  'js/Presenter/ProjectFileDrop.js', 'js/PemuQr.js', 'js/Presenter/UiToPemu.js'];
const HTML = `<!DOCTYPE html><html><head></head><body><div id="statusbar"></div>
  <div id="alert"></div><div id="confirm"></div><div id="loader"></div><div id="databaseManager"></div></body></html>`;

const md5 = (t) => require('node:crypto').createHash('md5').update(t).digest('hex');

// A project document with the given users ({name, password} with the plain password).
function projectText(users, extra = {}) {
  return JSON.stringify(Object.assign({
    Application: { version: '3.1', date: '2026-01-02T03:04:05.000Z' },
    Gateways: [], Components: [{ UId: '11', type: 'group', name: 'Hall', gateway: 'zel-ghost' }],
    Users: users.map((u) => ({ name: u.name, password: md5(u.password) })),
  }, extra));
}

// The component types of dist/ and of the test fixtures, served as the host serves them.
let typeFiles;
async function componentFiles() {
  if (!typeFiles) {
    const { collectTypes } = await import('../../../scripts/component-types.mjs');
    const dirs = [path.join(DIST, 'components'), FIXTURES];
    const list = dirs.flatMap((d) => collectTypes(d));
    typeFiles = Object.assign({}, ...dirs.map((d) => treeFiles(d)), { 'components/types.json': JSON.stringify(list) });
  }
  return typeFiles;
}

async function page(options = {}) {
  const types = await componentFiles();
  const projects = new Map(Object.entries(options.projects || {}));
  const saves = [];
  const answers = options.saveAnswers || [];
  const loadAnswer = (p, extra) => Object.assign({ status: 'ok', path: p, name: p.split('/').pop() }, extra);
  // the loads answer the status object, the saves its text (as the host does)
  const status = (p, extra) => JSON.stringify(loadAnswer(p, extra));
  const p = makePage(SCRIPTS, {
    html: HTML,
    files: Object.assign({}, types, { [`${APP}/data/html/dictionaries/en.json`]: fs.readFileSync(path.join(DIST, 'dictionaries', 'en.json'), 'utf8') }, options.files),
    ops: Object.assign({
      loadProjectConfig: ([file]) => (projects.has(file) ? loadAnswer(file, { project: projects.get(file) })
        : { status: 'error', message: 'loadProjectConfig: no such file ' + file }),
      loadProject: ([file]) => {
        if (!projects.has(file)) return { status: 'error', message: 'no such file' };
        p.host.files.set(`${APP}/data/project/project.data`, projects.get(file));
        return loadAnswer(file, { project: projects.get(file) });
      },
      saveProject: ([json, file]) => { saves.push({ sync: true, path: file, json }); projects.set(file, json); return status(file); },
      MD5: ([file]) => (projects.has(file) ? md5(projects.get(file)) : (p.host.files.has(file) ? md5(p.host.files.get(file)) : '')),
      writeFileAbsoluteFromBase64: ([file, b64]) => { p.host.files.set(file, Buffer.from(b64, 'base64').toString()); return true; },
      deleteAbsoluteFile: ([file]) => { p.host.files.delete(file); return true; },
    }, options.ops),
    commands: Object.assign({
      dialog_open_file: () => options.openAnswer ?? '',
      dialog_save_file: () => options.saveAnswer ?? '',
      save_project_async: ({ json, projectPath }) => new Promise((resolve) => {
        saves.push({ path: projectPath, json });
        const answer = answers.shift();
        setTimeout(() => {
          if (answer === undefined) projects.set(projectPath, json);
          resolve(answer !== undefined ? answer : status(projectPath));
        }, 20);
      }),
    }, options.commands),
    before: options.before,
  });
  const w = p.window;
  // options.desk: the save's file work runs through the desk (else the presenter has none)
  w.__withDesk = options.desk === true;
  w.__prefsValues = Object.assign({ recents: [], projectsDir: '', autosaveTime: 30, autosaveDir: '' }, options.prefs);
  w.__skin = SKIN;
  w.eval(`
    window.QT = new Server();
    // the program's preferences manager over the test host's files; \`store\` is what it holds
    window.__prefs = new PreferencesManager({ QT: QT, publish: function () {}, viewsReady: function () { return false; },
      newId: function () { return ZelIds.ulid(); } });
    Object.assign(__prefs.values, __prefsValues);
    __prefs.store = __prefs.values;
    var read = function (p) { return QT.readFile(p); };
    var componentTypes = new ComponentTypes({ list: ComponentTypes.readList(read), read: read,
      model: function () { return window.zelManager; } });
    var dict = new Dictionary();
    dict.setLanguage('en');
    window._D = dict.getName.bind(dict);
    var env = {
      QT: QT, preferences: window.__prefs,
      model: Model.install(window, { skin: JSON.parse(JSON.stringify(window.__skin)), componentTypes: componentTypes.ids() }),
      componentTypes: componentTypes,
      saveAsync: window.zelDeskSaveProjectAsync,
      desk: __withDesk ? window.zelDesk : undefined,
      deskLater: __withDesk ? window.zelDeskLater : undefined,
      readJSON: function (url) {
        var xhr = new XMLHttpRequest(); xhr.open('GET', url, false); xhr.send();
        return xhr.status === 200 ? JSON.parse(xhr.responseText) : undefined;
      },
      publish: function () {},
      trigger: function (name, args) { jQuery(document).trigger(name, args); },
      error: function (text) { window.zelError(text); },
      ask: function (text) {
        return new Promise(function (resolve, reject) { presenter.events.ask(EventManager.plain(text), {}, text).then(resolve, reject); });
      },
      md5: function (t) { return window.md5(t); },
      nextFrame: function (fn) { setTimeout(fn, 0); },
      readDataUrl: function (file) { return Promise.resolve(file.dataUrl); },
      getWindow: function (id) { return presenter.windows[id]; }
    };
    window.presenter = { windows: {
      alert: new Window(new WindowAlert(), 'alert'),
      confirm: new Window(new WindowConfirm(), 'confirm'),
      loader: new Window(new WindowLoader(), 'loader'),
      databaseManager: new Window(new WindowDatabaseManager(env), 'databaseManager') } };
    presenter.events = new EventManager();
    presenter.preferences = window.__prefs;
    env.events = presenter.events;
    window.application = presenter.application = env.application = new Presenter(env);
    window.zelManager = env.model;
    window.projectFileDrop = new ProjectFileDrop(env);
    application.info = { skin: 'none' };
    application.initModel();
  `);
  await until(() => w.jQuery.isReady);
  for (const id of Object.keys(w.presenter.windows)) w.presenter.windows[id].assignWindow(w.document.getElementById(id));
  await until(() => w.jQuery('#databaseManager').dialog('instance'));
  const $ = w.jQuery;
  Object.assign(p, {
    projects, saves, app: w.application, model: w.zelManager, prefs: w.__prefs, $,
    alertText: () => ($('#alert').dialog('isOpen') ? $('#alert').find('.zm-alert-message').text() : null),
    closeAlert: () => { if ($('#alert').dialog('isOpen')) $('#alert').dialog('close'); },
    loginOpen: () => $('#databaseManager').dialog('isOpen'),
    async login(user, password) {
      $('#databaseManager .zm-db-user').val(user);
      $('#databaseManager .zm-db-password').val(password);
      return w.presenter.windows.databaseManager.type.submit();
    },
    componentNames: () => {
      const out = [];
      w.zelManager.walkComponents((n) => out.push(n.data.getParamVal('name')));
      return out;
    },
  });
  return p;
}

module.exports = { page, projectText, md5, until };

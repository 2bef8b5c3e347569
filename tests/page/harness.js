// A page context for unit tests: one jsdom window with a recording stand-in for the host's three
// channels (blocking bridge calls, commands, events), into which the page's classic scripts are
// loaded unchanged and in order.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, ResourceLoader, VirtualConsole } = require('jsdom');
const { TextEncoder, TextDecoder } = require('node:util');
const { after } = require('node:test');

const DIST = path.resolve(__dirname, '..', '..', 'dist');
const NODE_MODULES = path.resolve(__dirname, '..', '..', 'node_modules');
const APP = '/opt/halvec';

// Bridge operations answered by default: a small in-memory disk under APP.
function makeHost(options = {}) {
  const files = new Map(Object.entries(options.files || {}));
  const calls = [];      // every bridge call: {op, args}
  const invokes = [];    // every command: {name, args} (with texts, the texts sent beside the args)
  const gets = [];       // every asset GET: its path under dist/
  const assets = Object.assign({}, options.assets);
  const listeners = new Map();
  const commands = Object.assign({}, options.commands);
  const ops = Object.assign({
    applicationPath: () => APP,
    getStoragePath: () => '/home/u/.config/com.halvec.manager',
    getTempPath: () => '/run/user/0/com.halvec.manager',
    getQTRelease: () => '{"build":"0.1.0","runtime":"webkitgtk","version":"210"}',
    jsLog: () => null,
    readFile: ([p]) => files.get(p) ?? '',
    readAbsoluteFile: ([p]) => files.get(p) ?? '',
    writeFile: ([p, c]) => { files.set(p, c); return true; },
    writeFileAbsolute: ([p, c]) => { files.set(p, c); return true; },
    clearProject: () => true,
    fileCopyAbsolute: ([s, d]) => {
      if (!files.has(s)) return 'Source not found';
      files.set(d, files.get(s));
      return d;
    },
    fileDataUrl: ([p]) => {
      if (!files.has(p)) throw new Error(`fileDataUrl ${p}: No such file or directory`);
      return 'data:image/png;base64,' + Buffer.from(files.get(p)).toString('base64');
    },
  }, options.ops);

  class FakeXHR {
    open(method, url, isAsync) { this.method = method; this.url = url; this.async = isAsync; this.headers = {}; }
    setRequestHeader(k, v) { this.headers[k] = v; }
    send(body) {
      if (this.method === 'GET') { this.getPage(); return; }
      const call = JSON.parse(body);
      calls.push({ op: call.op, args: call.args, url: this.url, async: this.async, headers: this.headers });
      this.status = 200;
      const fn = ops[call.op];
      if (options.rawReply) {
        this.responseText = options.rawReply(call);
      } else {
        try {
          if (!fn) throw new Error(`unknown sync op: ${call.op}`);
          this.responseText = JSON.stringify({ ok: true, value: fn(call.args) });
        } catch (e) {
          this.responseText = JSON.stringify({ ok: false, error: e.message });
        }
      }
      this.readyState = 4;
      // a call that does not block is answered on a later turn
      if (this.async) setTimeout(() => { if (this.onload) this.onload(); }, 0);
    }
  }

  // A GET of the page's own files is answered from dist/, as the asset table answers it, unless
  // options.assets gives the text (null: missing).
  FakeXHR.prototype.getPage = function () {
    const rel = decodeURIComponent(new URL(this.url, 'http://localhost/index.html').pathname).replace(/^\/+/, '');
    gets.push(rel);
    const file = path.join(DIST, rel);
    const inside = file.startsWith(DIST + path.sep);
    let text = null;
    if (Object.prototype.hasOwnProperty.call(assets, rel)) text = assets[rel];
    else if (inside && fs.existsSync(file) && fs.statSync(file).isFile()) text = fs.readFileSync(file, 'utf8');
    this.status = text === null ? 404 : 200;
    this.statusText = text === null ? 'Not Found' : 'OK';
    this.responseText = text === null ? '' : text;
    this.readyState = 4;
    if (this.async) setTimeout(() => { if (this.onload) this.onload(); }, 0);
  };
  FakeXHR.prototype.getAllResponseHeaders = function () { return ''; };
  FakeXHR.prototype.getResponseHeader = function () { return null; };
  FakeXHR.prototype.abort = function () {};

  class Channel {
    constructor() { this.onmessage = null; }
    send(message) { if (this.onmessage) this.onmessage(message); }
  }

  const api = {
    // texts: added to the args, as the host does
    invoke(name, args, texts) {
      const sent = texts;
      if (texts) args = Object.assign({}, args, texts);
      invokes.push(sent ? { name, args, texts: sent } : { name, args });
      const fn = commands[name];
      if (!fn) return Promise.resolve(null);
      try {
        return Promise.resolve(fn(args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return Promise.resolve(() => {});
    },
    Channel,
    convertFileSrc: (p) => 'asset://localhost/' + encodeURIComponent(p),
  };

  return {
    files, calls, invokes, gets, listeners, commands, ops, api, FakeXHR,
    emit(event, payload) { for (const h of listeners.get(event) || []) h({ event, payload }); },
    invoked(name) { return invokes.filter((i) => i.name === name); },
    opCalls(op) { return calls.filter((c) => c.op === op); },
  };
}

// Every window made is closed when the file's tests are done: page timers (the autosave) would keep
// the test process alive.
const opened = [];
after(() => {
  for (const w of opened.splice(0)) {
    try { w.close(); } catch (_) {}
  }
});

// Gives the user agent; loads nothing from the network.
class NoFetch extends ResourceLoader {
  fetch() { return null; }
}

// A window with the host stand-in installed and the given page scripts (dist-relative paths, or
// absolute paths) loaded in order. `before(window)` runs before the scripts.
function makePage(scripts, options = {}) {
  const host = makeHost(options);
  const dom = new JSDOM(options.html || '<!DOCTYPE html><html><head></head><body></body></html>', {
    url: options.url || 'http://localhost/index.html',
    runScripts: 'outside-only',
    pretendToBeVisual: true,
    virtualConsole: new VirtualConsole(),
    resources: new NoFetch({
      userAgent: options.userAgent || 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)',
    }),
  });
  const window = dom.window;
  opened.push(window);
  const logs = { error: [], warn: [], info: [], log: [], debug: [] };
  for (const level of Object.keys(logs)) {
    window.console[level] = (...a) => logs[level].push(a.map((x) => (x instanceof Error || (x && x.message) ? x.message : String(x))).join(' '));
  }
  // The engine has these; jsdom does not.
  window.TextEncoder = TextEncoder;
  window.TextDecoder = TextDecoder;
  // the user-timing mark (the start-up's ready mark), kept as nothing here
  if (!window.performance.mark) window.performance.mark = () => undefined;
  window.XMLHttpRequest = host.FakeXHR;
  if (options.halvec !== false) window.__HALVEC__ = host.api;
  if (options.before) options.before(window, host);
  for (const s of scripts) load(window, s);
  return { dom, window, host, logs };
}

function load(window, script) {
  const file = path.isAbsolute(script) ? script : path.join(DIST, script);
  window.eval(fs.readFileSync(file, 'utf8') + `\n//# sourceURL=${script}`);
}

const JQUERY = path.join(NODE_MODULES, 'jquery', 'dist', 'jquery.js');
// The digest library as the page loads it (stage-libs copies this file unchanged).
const MD5 = path.join(NODE_MODULES, 'blueimp-md5', 'js', 'md5.min.js');

// An XMLHttpRequest class over `Base` (the host stand-in's) whose GET requests the page's own files answer,
// as the asset table does, so that jQuery's synchronous loaders work; `overrides` maps a dist path to a
// text, or to null for a missing file. Install it in `before`, ahead of jQuery.
function assetXHR(Base, overrides = {}) {
  return class extends Base {
    constructor() { super(); this.withCredentials = false; }
    open(method, url, isAsync) { super.open(method, url, isAsync); this.getUrl = method === 'GET' ? url : null; }
    getAllResponseHeaders() { return ''; }
    send(body) {
      if (this.getUrl === null) return super.send(body);
      const rel = this.getUrl.replace(/[?#].*$/, '').replace(/^\.?\//, '');
      let text = Object.prototype.hasOwnProperty.call(overrides, rel) ? overrides[rel] : undefined;
      if (text === undefined) {
        const file = path.join(DIST, rel);
        text = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : null;
      }
      this.readyState = 4;
      this.status = text === null ? 404 : 200;
      this.responseText = text === null ? '' : text;
      if (this.onload) this.onload();
    }
  };
}

// Lets promise callbacks of the page run.
function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Waits until cond() holds (checked every few milliseconds), failing after `ms` times TEST_WAIT_SCALE (default 3):
// the limit is for a step that failed, and on a loaded machine a step can take several times what it takes alone.
const WAIT_SCALE = Number(process.env.TEST_WAIT_SCALE) > 0 ? Number(process.env.TEST_WAIT_SCALE) : 3;
// Resolves with what cond() answered.
async function until(cond, ms = 20000) {
  const end = Date.now() + ms * WAIT_SCALE;
  let v;
  while (!(v = cond())) {
    if (Date.now() > end) throw new Error('condition not reached in time');
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  return v;
}

// The boot page's body without its scripts, as a page of its own: every container of the main window (the tests
// load the scripts they need).
const BODY_HTML = `<!DOCTYPE html><html><head></head><body>${
  /<body>([\s\S]*)<\/body>/.exec(fs.readFileSync(path.join(DIST, 'index.html'), 'utf8'))[1].replace(/<script[\s\S]*?<\/script>/g, '')
}</body></html>`;

module.exports = { makeHost, makePage, load, settle, until, assetXHR, DIST, APP, JQUERY, MD5, BODY_HTML };

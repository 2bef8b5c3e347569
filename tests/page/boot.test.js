'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const { makePage, settle, until, load, DIST, JQUERY } = require('./harness');
const { bootPage } = require('./bootpage');

const MODEL_ORDER = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));

function themed(theme, prefersLight = false) {
  return makePage(['js/boot/early-theme.js'], {
    before: (w) => {
      if (theme !== undefined) w.localStorage.setItem('zel-theme', typeof theme === 'string' ? theme : JSON.stringify(theme));
      w.matchMedia = (q) => ({ matches: q.includes('light') && prefersLight });
    },
  });
}

test('the stored theme applies before the first paint, with a sanitised stylesheet address', () => {
  const cases = [
    { theme: { id: 'nord', widgets: true, flatIcons: true, scheme: 'dark', file: 'css/themes/nord.css' },
      want: { theme: 'nord', scheme: 'dark', classes: ['zm-themed', 'zm-flat-icons'], href: 'css/themes/nord.css' } },
    { theme: { id: 'x', file: `css/"><script>alert(1)</script>'.css` },
      want: { theme: 'x', scheme: 'dark', classes: [], href: 'css/scriptalert1/script.css' } },
    { theme: { id: 'x', file: 'javascript:alert(1)' }, want: { theme: 'x', scheme: 'dark', classes: [], href: 'javascriptalert1' } },
    { theme: { id: 'l', schemes: true, scheme: 'light' }, want: { theme: 'l', scheme: 'light', classes: [] } },
    { theme: { id: 's', schemes: true, scheme: 'system' }, light: true, want: { theme: 's', scheme: 'light', classes: [] } },
    { theme: { id: 's', schemes: true, scheme: 'system' }, want: { theme: 's', scheme: 'dark', classes: [] } },
    // a theme without a light palette stays dark whatever the scheme or the system says
    { theme: { id: 'o', scheme: 'system' }, light: true, want: { theme: 'o', scheme: 'dark', classes: [] } },
    { theme: { id: 'o', scheme: 'light' }, light: true, want: { theme: 'o', scheme: 'dark', classes: [] } },
    { theme: { id: 'd', scheme: 'dark' }, light: true, want: { theme: 'd', scheme: 'dark', classes: [] } },
    { theme: { widgets: true }, want: null },
    { theme: 'not json{', want: null },
    { theme: undefined, want: null },
  ];
  for (const c of cases) {
    const { window } = themed(c.theme, c.light);
    const root = window.document.documentElement;
    const link = window.document.getElementById('zel-theme-style');
    if (!c.want) {
      assert.equal(root.getAttribute('data-theme'), null, JSON.stringify(c.theme));
      assert.equal(link, null);
      continue;
    }
    assert.equal(root.getAttribute('data-theme'), c.want.theme);
    assert.equal(root.getAttribute('data-scheme'), c.want.scheme, JSON.stringify(c.theme));
    assert.deepEqual([...root.classList], c.want.classes);
    if (c.want.href) assert.equal(link.getAttribute('href'), c.want.href);
    else assert.equal(link, null);
  }
});

function guarded(options = {}) {
  return makePage(['js/boot/early-guards.js'], options);
}

test('__zelReport sends one blocking jsLog line and swallows every failure', () => {
  const p = guarded();
  p.host.calls.length = 0;
  p.window.__zelReport('warn', { toString: () => 'obj' });
  assert.deepEqual(p.host.calls.map((c) => [c.op, c.args, c.async]), [['jsLog', ['warn', 'obj'], false]]);
  p.window.XMLHttpRequest = function () { throw new Error('torn down'); };
  assert.doesNotThrow(() => p.window.__zelReport('error', 'x'));
});

test('native dialogs: confirm is synchronous, alert goes to the page alert window once it exists', () => {
  const p = guarded();
  const { window } = p;
  assert.ok(p.host.opCalls('jsLog').some((c) => c.args[1] === 'native alert/confirm restored (synchronous)'));
  const frame = window.document.querySelector('iframe[aria-hidden="true"]');
  assert.ok(frame && frame.style.display === 'none');
  frame.contentWindow.confirm = () => true;
  const native = [];
  frame.contentWindow.alert = (m) => native.push(m);
  assert.equal(window.confirm('sure?'), true);
  window.alert();
  assert.deepEqual(native, ['']);
  load(window, JQUERY);
  const shown = [];
  window.zelAlert = (m) => shown.push(m);
  const el = window.document.createElement('div');
  el.id = 'alert';
  el.className = 'ui-dialog-content';
  window.document.body.appendChild(el);
  window.jQuery.fn.dialog = function () {};
  window.alert('saved');
  assert.deepEqual(shown, ['saved']);
  assert.deepEqual(native, ['']);
});

test('script errors, rejections and failed resources reach the host log', async () => {
  const p = guarded();
  const { window, host } = p;
  host.calls.length = 0;
  const ev = new window.ErrorEvent('error', { message: 'boom', filename: 'x.js', lineno: 7 });
  window.dispatchEvent(ev);
  window.dispatchEvent(new window.ErrorEvent('error', {}));
  const link = window.document.createElement('link');
  link.href = 'http://localhost/missing.css';
  window.document.head.appendChild(link);
  link.dispatchEvent(new window.Event('error'));
  const placeholder = window.document.createElement('img');
  window.document.body.appendChild(placeholder);
  placeholder.dispatchEvent(new window.Event('error'));
  const rejection = new window.Event('unhandledrejection');
  rejection.reason = new Error('nope');
  window.dispatchEvent(rejection);
  assert.deepEqual(host.opCalls('jsLog').map((c) => c.args), [
    ['error', 'boom @ x.js:7'],
    ['error', 'error @ ?:0'],
    ['error', 'resource failed to load: <link> http://localhost/missing.css'],
    ['error', 'unhandled rejection: nope'],
  ]);
});

test('an on-disk image that fails is retried once through the asset protocol, then reported', () => {
  const p = makePage(['js/boot/early-guards.js', 'js/classes/ZelDeskShim.js']);
  const { window, host } = p;
  host.calls.length = 0;
  const img = window.document.createElement('img');
  img.setAttribute('src', '../project/assets/icons/a.png');
  window.document.body.appendChild(img);
  img.dispatchEvent(new window.Event('error'));
  assert.equal(img.getAttribute('src'), 'asset://localhost/' + encodeURIComponent('/opt/halvec/data/project/assets/icons/a.png'));
  img.dispatchEvent(new window.Event('error'));
  const svg = window.document.createElementNS('http://www.w3.org/2000/svg', 'image');
  svg.setAttribute('href', '../assets/icons/cache/c.png');
  window.document.body.appendChild(svg);
  svg.dispatchEvent(new window.Event('error'));
  const url = 'asset://localhost/' + encodeURIComponent('/opt/halvec/data/html/assets/icons/cache/c.png');
  assert.equal(svg.getAttribute('href'), url);
  assert.equal(svg.getAttributeNS('http://www.w3.org/1999/xlink', 'href'), url);
  const embedded = window.document.createElement('img');
  embedded.setAttribute('src', './assets/icons/halvec/zel-icons.png');
  window.document.body.appendChild(embedded);
  embedded.dispatchEvent(new window.Event('error'));
  assert.deepEqual(host.opCalls('jsLog').map((c) => c.args[1]), [
    'rewrote on-disk <img> to asset://: ../project/assets/icons/a.png',
    'resource failed to load: <img> ' + img.src,
    'rewrote on-disk <image> to asset://: ../assets/icons/cache/c.png',
    'resource failed to load: <img> http://localhost/assets/icons/halvec/zel-icons.png',
  ]);
});

test('F12 and Ctrl+Shift+I open the developer tools before any page handler sees them', async () => {
  const p = guarded();
  const { window, host } = p;
  let pageSaw = 0;
  window.document.addEventListener('keydown', () => pageSaw++);
  const cases = [
    [{ key: 'F12' }, true], [{ key: 'I', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'i', ctrlKey: true, shiftKey: true }, true], [{ key: 'I', ctrlKey: true }, false], [{ key: 'a' }, false],
  ];
  for (const [init, devtools] of cases) {
    const before = host.invoked('open_devtools').length;
    const e = new window.KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    window.document.body.dispatchEvent(e);
    assert.equal(host.invoked('open_devtools').length - before, devtools ? 1 : 0, JSON.stringify(init));
    assert.equal(e.defaultPrevented, devtools);
  }
  assert.equal(pageSaw, 2);
  host.commands.open_devtools = () => { throw 'no window'; };
  window.document.body.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'F12', bubbles: true }));
  await settle();
  assert.ok(p.logs.error.some((l) => l.startsWith('open_devtools failed:')));
});

test('links to other origins and mail go to the system browser; the page stays', () => {
  const p = guarded();
  const { window, host } = p;
  const cases = [
    { href: 'https://example.org/a?b=1', external: true },
    { href: 'mailto:someone@example.org', external: true },
    { href: 'http://localhost/other.html', external: false },
    { href: '#section', external: false },
    { href: 'asset://localhost/x', external: false },
    { href: 'https://example.org/', external: false, prevented: true },
    { href: 'https://example.org/', external: false, button: 1 },
  ];
  for (const c of cases) {
    const a = window.document.createElement('a');
    a.setAttribute('href', c.href);
    const inner = window.document.createElement('span');
    a.appendChild(inner);
    window.document.body.appendChild(a);
    if (c.prevented) window.addEventListener('click', (e) => e.preventDefault(), { capture: true, once: true });
    const before = host.invoked('open_browser').length;
    const e = new window.MouseEvent('click', { bubbles: true, cancelable: true, button: c.button || 0 });
    inner.dispatchEvent(e);
    assert.equal(host.invoked('open_browser').length - before, c.external ? 1 : 0, c.href);
    if (c.external) {
      assert.equal(e.defaultPrevented, true);
      assert.equal(host.invoked('open_browser').at(-1).args.url, new URL(c.href).href);
    }
  }
});

test('the file-drop guard never lets a drop navigate and hands project files to the drop handler', () => {
  const p = makePage(['js/boot/drop-guard.js']);
  const { window } = p;
  const dropped = [];
  function drag(type, target, types) {
    const e = new window.Event(type, { bubbles: true, cancelable: true });
    e.dataTransfer = { types, dropEffect: 'move' };
    target.dispatchEvent(e);
    return e;
  }
  const body = window.document.body;
  let e = drag('dragover', body, ['Files']);
  assert.equal(e.defaultPrevented, true);
  assert.equal(e.dataTransfer.dropEffect, 'none', 'no handler: nothing to drop onto');
  window.projectFileDrop = { drop: (ev) => dropped.push(ev.type) };
  e = drag('dragenter', body, ['Files']);
  assert.equal(e.dataTransfer.dropEffect, 'copy');
  e = drag('dragover', body, ['text/plain']);
  assert.equal(e.dataTransfer.dropEffect, 'none');
  e = drag('drop', body, ['Files']);
  assert.equal(e.defaultPrevented, true);
  assert.deepEqual(dropped, ['drop']);
  const input = window.document.createElement('input');
  input.type = 'file';
  body.appendChild(input);
  e = drag('drop', input, ['Files']);
  assert.equal(e.defaultPrevented, false);
  assert.deepEqual(dropped, ['drop']);
});

test('the splash comes down once on ui-ready, on load, or after the limit', async () => {
  const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
  const body = /<body>([\s\S]*)<\/body>/.exec(html)[1].replace(/<script[\s\S]*?<\/script>/g, '');
  const cases = ['ui-ready', 'complete', 'limit'];
  for (const c of cases) {
    const p = makePage([], { html: `<!DOCTYPE html><html><head></head><body>${body}</body></html>` });
    const { window } = p;
    const timers = [];
    const realTimeout = window.setTimeout;
    window.setTimeout = (fn, ms) => { timers.push({ fn, ms }); return 0; };
    Object.defineProperty(window.document, 'readyState', { value: c === 'complete' ? 'complete' : 'interactive', configurable: true });
    load(window, 'js/boot/splash.js');
    const splash = window.document.getElementById('zel-boot-splash');
    assert.equal(splash.getAttribute('role'), 'status');
    if (c === 'ui-ready') {
      assert.ok(!splash.classList.contains('zel-boot-done'));
      window.document.dispatchEvent(new window.Event('zel:ui-ready'));
    }
    if (c === 'limit') {
      assert.equal(timers[0].ms, 15000);
      timers[0].fn();
    }
    assert.ok(splash.classList.contains('zel-boot-done'), c);
    const removal = timers.find((t) => t.ms === 400);
    removal.fn();
    assert.equal(window.document.getElementById('zel-boot-splash'), null);
    window.document.dispatchEvent(new window.Event('zel:ui-ready'));
    assert.equal(timers.filter((t) => t.ms === 400).length, 1, 'dismissed once');
    window.setTimeout = realTimeout;
  }
});

test('the boot page: title, head order, containers, and every listed file exists', async () => {
  const html = fs.readFileSync(path.join(DIST, 'index.html'), 'utf8');
  const { document } = new JSDOM(html).window;
  assert.equal(document.title, 'Zel Manager');
  const head = [...document.head.children].map((el) => el.tagName === 'SCRIPT' ? `js:${el.getAttribute('src')}`
    : el.tagName === 'LINK' ? `css:${el.getAttribute('href')}` : el.tagName.toLowerCase());
  assert.deepEqual(head.slice(0, 6), ['meta', 'style', 'css:./css/theme.css', 'js:./js/boot/early-theme.js',
    'css:./css/default.css', 'js:./js/boot/early-guards.js']);
  assert.equal(head.at(-1), 'js:./js/boot/drop-guard.js');
  const order = head.filter((h) => h.startsWith('js:')).map((h) => h.slice(3));
  const before = (a, b) => assert.ok(order.indexOf(a) >= 0 && order.indexOf(a) < order.indexOf(b), `${a} before ${b}`);
  before('./js/wine-date-fix.js', './js/utils.js');
  before('./js/plugin/jquery/jquery.min.js', './js/plugin/kendo/kendo.ui.core.js');
  before('./js/classes/ZelDeskShim.js', './js/classes/Server.js');
  before('./js/jquery/jquery-methods-1.0.0.js', './js/page-utilities.js');
  before('./js/Initialization.js', './js/kit/pageKit.js');
  // the project model: every file of its load order, in that order, in the groups the page gives it
  const modelOrder = MODEL_ORDER.map((f) => `./js/Model/${f}`);
  const listed = order.filter((s) => s.startsWith('./js/Model/'));
  assert.deepEqual(listed, modelOrder);
  before('./js/plugin/jquery/jquery.min.js', './js/Model/ZelIds.js');
  before('./js/Model/MQTT_Topics.js', './js/plugin/kendo/kendo.ui.core.js');
  before('./js/page-utilities.js', './js/Model/Indexer.js');
  before('./js/Model/Model.js', './js/application-methods.js');
  before('./js/Model/Model.js', './js/Initialization.js');
  for (const id of ['menubar', 'menu', 'statusbar', 'tabs', 'alert', 'confirm', 'loader', 'system-info', 'mycomponents']) {
    assert.ok(document.getElementById(id), id);
  }
  assert.equal(document.body.lastElementChild.getAttribute('src'), './js/boot/splash.js');
  // every own file exists in dist (our own plugins too); every library file is one that stage-libs produces
  const { LIBRARIES, GENERATED } = await import('../../scripts/stage-libs.mjs');
  const staged = LIBRARIES.map((l) => `./js/plugin/${l.dir}/`);
  for (const ref of head.filter((h) => h.includes(':')).map((h) => h.replace(/^(js|css):/, ''))) {
    if (GENERATED.includes(ref.slice(2))) continue;
    if (ref.startsWith('./js/plugin/') && !fs.existsSync(path.join(DIST, ref))) {
      assert.ok(staged.some((s) => ref.startsWith(s)), ref);
    } else {
      assert.ok(fs.existsSync(path.join(DIST, ref)), ref);
    }
  }
});

test('start-up creates the globals in order and opens the launch file or the last project', async () => {
  const calls = [];
  const p = bootPage({
    beforeStart: (w) => {
      const spy = (proto, name, label) => {
        const real = proto[name];
        proto[name] = function (...a) { calls.push(label); return real.apply(this, a); };
      };
      spy(w.Presenter.prototype, 'init', 'application.init');
      spy(w.ThemeManager.prototype, 'init', 'theme.init');
      spy(w.Presenter.prototype, 'reopenLastProject', 'reopen');
    },
  });
  const w = p.window;
  assert.equal(w.QT.constructor.name, 'Server');
  assert.ok(w.zelManager instanceof w.Model);
  assert.equal(w.model.instance, w.zelManager);
  assert.deepEqual(Object.keys(w.model), ['connectedUser', 'name', 'version', 'instance']);
  assert.equal(w.application, w.presenter.application);
  assert.equal(w._D('Save'), w.application.Dictionary.getName('Save'));
  // every modal window of the page, each in its wrapper
  assert.deepEqual(Object.keys(w.presenter.windows).sort(), ['addComponentsList', 'addComponentsListTextInput', 'alert',
    'appUpdate', 'calendar-dialog', 'componentEditor', 'confirm', 'databaseManager', 'etsProject', 'iconEditor', 'loader',
    'logicEditor', 'preferences', 'project-info', 'recorderData', 'recorderDataDelete', 'reportTemplate', 'typeSetup', 'userManager']);
  for (const win of Object.values(w.presenter.windows)) assert.ok(win instanceof w.Window);
  assert.equal(w.presenter.getWindow('nope'), undefined);
  assert.ok(p.logs.log.includes('Window: nope not defined'));
  assert.equal(w.zel.ip, undefined);
  assert.deepEqual(calls.slice(0, 2), ['application.init', 'theme.init']);
  await until(() => calls.length > 2);
  assert.deepEqual(calls.slice(2), ['reopen']);
  assert.deepEqual(p.logs.error.filter((l) => l.startsWith('start-up:') && !/first project could not be built/.test(l)), []);
});

test('a page part that is not loaded stops the start with its name', () => {
  for (const name of ['WindowConfirm', 'EventManager', 'ProjectFileDrop']) {
    assert.throws(() => bootPage({ beforeStart: (w) => { delete w[name]; } }), new RegExp(`start-up: ${name} is not loaded`), name);
  }
});

test('a model that fails to install is logged and start-up goes on', () => {
  const p = bootPage({ beforeStart: (w) => { w.Model.install = () => { throw new Error('no skin'); }; } });
  assert.ok(p.logs.error.includes('start-up: Model failed: no skin'), p.logs.error.join('\n'));
  assert.equal(p.window.zelManager, undefined);
  assert.equal(p.window.model.instance, undefined);
  assert.equal(typeof p.window.presenter.getWindow, 'function');
  assert.equal(p.window._D('Save'), p.window.application.Dictionary.getName('Save'));
});

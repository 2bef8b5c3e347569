'use strict';
// The alert, question and loader windows and the message globals, on jQuery UI in the real scripts.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, until, APP, DIST, JQUERY } = require('./harness');

const JQUERY_UI = path.join(__dirname, '..', '..', 'node_modules', 'jquery-ui', 'dist', 'jquery-ui.js');
const SCRIPTS = [JQUERY, 'js/utils.js', 'js/classes/ZelDeskShim.js', 'js/classes/Server.js', JQUERY_UI,
  'js/jquery/jquery-methods-1.0.0.js', 'js/page-utilities.js', 'js/Presenter/Dictionary.js', 'js/Presenter/Topics.js',
  'js/Presenter/PubSub.js', 'js/Presenter/EventManager.js', 'js/Presenter/Window-alert.js',
  'js/Presenter/Window-confirm.js', 'js/Presenter/Window-loader.js', 'js/Presenter/Window.js'];
const HTML = `<!DOCTYPE html><html><head></head><body>
  <div class="k-window" style="z-index: 20000"></div><input id="outside">
  <div id="alert"></div><div id="confirm"></div><div id="loader"></div></body></html>`;

// The server shim, the English dictionary and the three windows, made while the page loads.
const WINDOWS = `
    window.QT = new Server();
    var dict = new Dictionary();
    dict.setLanguage('en');
    window._D = dict.getName.bind(dict);
    window.presenter = { windows: {
      alert: new Window(new WindowAlert(), 'alert'),
      confirm: new Window(new WindowConfirm(), 'confirm'),
      loader: new Window(new WindowLoader(), 'loader') } };
    presenter.events = new EventManager();
`;

// Timers the test moves by hand.
function fakeClock(w) {
  let now = 0;
  let seq = 0;
  const timers = new Map();
  w.setTimeout = (fn, ms, ...args) => { timers.set(++seq, { at: now + (Number(ms) || 0), fn, args }); return seq; };
  w.clearTimeout = (id) => { timers.delete(id); };
  return {
    tick(ms = 0) {
      const end = now + ms;
      for (;;) {
        let next = null;
        for (const [id, t] of timers) if (t.at <= end && (!next || t.at < next[1].at)) next = [id, t];
        if (!next) break;
        timers.delete(next[0]);
        now = next[1].at;
        next[1].fn(...next[1].args);
      }
      now = end;
    },
    pending: () => timers.size,
  };
}

// build: false leaves the windows' elements unbuilt (before the document is ready).
async function page({ build = true } = {}) {
  const en = fs.readFileSync(path.join(DIST, 'dictionaries', 'en.json'), 'utf8');
  let clock;
  const p = makePage(SCRIPTS, {
    html: HTML,
    files: { [`${APP}/data/html/dictionaries/en.json`]: en },
    before: (w) => { clock = fakeClock(w); },
  });
  const w = p.window;
  w.eval(WINDOWS);
  p.clock = clock;
  await until(() => w.jQuery.isReady);
  p.build = () => {
    for (const id of ['alert', 'confirm', 'loader']) w.presenter.windows[id].assignWindow(w.document.getElementById(id));
    clock.tick();
  };
  if (build) p.build();
  p.$ = w.jQuery;
  p.trigger = (event, args) => w.jQuery(w.document).trigger(event, args);
  p.alertShown = () => {
    const $d = w.jQuery('#alert');
    return $d.dialog('isOpen') ? { title: $d.dialog('option', 'title'), html: $d.find('.zm-alert-message').html() } : null;
  };
  p.click = (selector) => w.jQuery(selector).trigger('click');
  return p;
}

test('three errors in a row show one after the other, in order, each after the previous one closed', async () => {
  const p = await page();
  const done = [];
  p.trigger('app/error', ['first', () => done.push(1)]);
  p.window.zelError('second', () => done.push(2));
  p.trigger('app/info', ['third', () => done.push(3)]);
  const seen = [];
  while (p.alertShown()) {
    seen.push(p.alertShown());
    assert.equal(p.window.document.activeElement, p.$('.zm-alert-ok')[0], 'the button has the focus');
    p.click('.zm-alert-ok');
  }
  assert.deepEqual(seen, [{ title: 'Error', html: 'first' }, { title: 'Error', html: 'second' }, { title: 'Info', html: 'third' }]);
  assert.deepEqual(done, [1, 2, 3]);
  assert.equal(p.$('.zm-alert-message').hasClass('zm-alert-error'), false, 'the error style goes on close');
});

test('the alert opens above the widget-suite windows and keeps the focus', async () => {
  const p = await page();
  p.window.zelAlert('careful');
  const $dialog = p.$('#alert').dialog('widget');
  assert.notEqual(p.$('.zm-alert-icon')[0].style.display, 'none', 'a warning shows its icon');
  assert.equal(Number($dialog.css('z-index')), 20002);
  assert.equal(Number(p.$('#alert').dialog('instance').overlay.css('z-index')), 20001);
  p.$('#outside')[0].focus();
  p.clock.tick();
  assert.equal(p.window.document.activeElement, p.$('.zm-alert-ok')[0]);
  p.$('#alert').dialog('close');
  p.$('#outside')[0].focus();
  p.clock.tick();
  assert.equal(p.window.document.activeElement, p.$('#outside')[0], 'a closed alert lets the focus go');
});

test('outside text in the message globals is shown as text, before and after the windows exist', async () => {
  const hostError = 'open /tmp/<img src=x onerror="window.__ran=1">.zel: No such file\nsecond line';
  const cases = [
    { name: 'alert window', build: true, call: (w) => w.zelError(hostError) },
    { name: 'browser alert before the window exists', build: false, call: (w) => w.zelError(hostError) },
    { name: 'question window', build: true, call: (w) => w.zelConfirm(hostError, () => {}) },
    { name: 'browser confirm before the window exists', build: false, call: (w) => w.zelConfirm(hostError, () => {}) },
  ];
  for (const c of cases) {
    const p = await page({ build: c.build });
    const native = [];
    p.window.alert = (m) => native.push(m);
    p.window.confirm = (m) => { native.push(m); return false; };
    c.call(p.window);
    p.clock.tick();
    assert.equal(p.window.__ran, undefined, c.name);
    assert.equal(p.window.document.querySelectorAll('img').length, 0, c.name);
    if (c.build) {
      const $m = p.$('.zm-alert-message, .zm-confirm-message').filter(function () { return this.textContent; });
      assert.equal($m.text(), hostError.replace('\n', ''), c.name);
      assert.equal($m.find('br').length, 1, `${c.name}: the line break stays`);
      assert.deepEqual(native, []);
    } else {
      assert.deepEqual(native, [hostError], c.name);
    }
  }
});

test('loader levels: two begins need two ends, an extra end stays at zero, a lost level times out', async () => {
  const cases = [
    { name: 'begin begin end end end', steps: ['begin', 'begin', 'end', 'end', 'end'], open: [true, true, true, false, false] },
    { name: 'end before any begin', steps: ['end', 'begin', 'end'], open: [false, true, false] },
    { name: 'a level never closed closes after eight minutes', steps: ['begin', 'wait'], open: [true, false], log: true },
    { name: 'each level has its own time-out', steps: ['begin', 'begin', 'end', 'wait'], open: [true, true, true, false], log: true },
  ];
  for (const c of cases) {
    const p = await page();
    c.steps.forEach((s, i) => {
      if (s === 'begin') p.trigger('app/load/begin', ['Loading']);
      else if (s === 'end') p.trigger('app/load/end');
      else p.clock.tick(480000);
      assert.equal(p.$('#loader').dialog('isOpen'), c.open[i], `${c.name}: step ${i} ${s}`);
    });
    assert.equal(p.window.presenter.windows.loader.type.level, 0, c.name);
    assert.equal(p.logs.log.includes('Loading close with timeout'), !!c.log, c.name);
    p.clock.tick(480000);
    assert.equal(p.clock.pending(), 0, `${c.name}: no time-out left behind`);
  }
});

test('loader: requests before the window is built wait, the bar, the reopen text and cancel', async () => {
  const p = await page({ build: false });
  p.trigger('app/load/begin', ['Loading', 'bar']);
  p.trigger('app/load/begin', ['<b>Saving</b>']);
  p.trigger('app/load/end');
  p.window.presenter.windows.loader.type.reopen('/home/u/<b>house</b>.zel');
  p.build();
  const loader = p.window.presenter.windows.loader.type;
  assert.equal(loader.level, 1);
  assert.ok(p.$('#loader').dialog('isOpen'));
  assert.ok(p.$('#loader').hasClass('zm-loader-reopen'));
  assert.equal(p.$('.zm-loader-label').text(), 'Opening last project...');
  assert.equal(p.$('.zm-loader-message').text(), '/home/u/<b>house</b>.zel');
  assert.equal(p.$('.zm-loader-message b').length, 0, 'the reopen text is text');
  p.trigger('app/load/end');
  assert.equal(loader.isReopening(), true, 'the reopen mode lasts until the next timer turn');
  p.clock.tick();
  assert.equal(loader.isReopening(), false);
  assert.equal(p.$('.zm-loader-label').text(), 'Loading...');

  p.trigger('app/load/begin', ['<b>Saving</b>', 'bar']);
  assert.equal(p.$('.zm-loader-message b').text(), 'Saving', 'the message is markup');
  assert.equal(p.$('.zm-loader-bar').css('display'), 'block');
  assert.equal(p.$('.zm-loader-bar-label').text(), '0%');
  loader.progress(100);
  assert.equal(p.$('.zm-loader-bar-label').text(), 'Complete');
  p.host.calls.length = 0;
  p.click('.zm-loader-cancel');
  assert.equal(p.$('#loader').dialog('isOpen'), false);
  assert.deepEqual(p.host.invoked('zel_disconnect').length, 1, 'cancel disconnects');
});

test('questions: a second one cancels the first; Ok closes before its action, which may ask again', async () => {
  const p = await page();
  const w = p.window;
  const got = [];
  w.zelAsk('<b>first?</b>').done(() => got.push('first ok')).fail(() => got.push('first cancel'));
  assert.equal(p.$('.zm-confirm-message b').text(), 'first?');
  w.zelAsk('second?', { okText: 'Replace', cancelText: 'Keep' })
    .done(() => got.push('second ok')).fail(() => got.push('second cancel'));
  assert.deepEqual(got, ['first cancel']);
  assert.equal(p.$('.zm-confirm-ok').text(), 'Replace');
  assert.equal(p.$('.zm-confirm-cancel').text(), 'Keep');
  assert.equal(p.$('#confirm').dialog('option', 'title'), 'Message');
  p.click('.zm-confirm-ok');
  assert.deepEqual(got, ['first cancel', 'second ok']);
  assert.equal(p.$('#confirm').dialog('isOpen'), false);

  w.zelConfirm('delete?', () => {
    got.push('deleted');
    w.zelAsk('and the files?').fail(() => got.push('files kept'));
  });
  assert.equal(p.$('.zm-confirm-ok').text(), 'Ok', 'the default texts come back');
  p.click('.zm-confirm-ok');
  assert.ok(p.$('#confirm').dialog('isOpen'), 'the action asked again');
  assert.equal(p.$('.zm-confirm-message').text(), 'and the files?');
  p.$('#confirm').dialog('close');
  assert.deepEqual(got.slice(2), ['deleted', 'files kept']);
});

test('a window id without a type says so', async () => {
  const p = await page();
  p.window.eval('new Window(undefined, "iconEditor")');
  assert.ok(p.logs.log.includes("Window type: iconEditor don't exist"));
  const wrapper = p.window.presenter.windows.alert;
  wrapper.show({ id: 'n1' }, { message: 'x' });
  assert.deepEqual(wrapper.getActiveNode(), { id: 'n1' });
  assert.equal(wrapper.isOpen(), true);
  wrapper.hide();
  assert.equal(wrapper.getActiveNode(), undefined);
  assert.equal(wrapper.isOpen(), false);
});

// Windows made while the page loads to be bound later wait for the main window's start and its first
// frame; one wanted earlier (shown, or looked up) is bound at once. The others bind with the start.
test('windows made while the page loads are bound after the start, or at once when wanted', async () => {
  const en = fs.readFileSync(path.join(DIST, 'dictionaries', 'en.json'), 'utf8');
  const p = makePage(SCRIPTS, { html: HTML, files: { [`${APP}/data/html/dictionaries/en.json`]: en } });
  const w = p.window;
  w.eval(`${WINDOWS}
    window.bound = function () {
      return ['alert', 'confirm', 'loader'].filter(function (id) { return !!jQuery('#' + id).dialog('instance'); });
    };
    for (var id in presenter.windows) presenter.windows[id].assignWindow(id, true);
    // the main window's start, a ready handler made after the windows
    jQuery(function () { window.atStart = bound(); window.openAtStart = presenter.windows.alert.isOpen(); });
  `);
  assert.equal(w.document.readyState, 'loading');
  assert.deepEqual([...w.bound()], []);
  await until(() => w.atStart !== undefined);
  assert.deepEqual([...w.atStart], [], 'nothing is bound before the main window has started');
  assert.equal(w.openAtStart, false, 'a window not yet bound is not open');
  w.presenter.windows.loader.show(undefined, { type: 'default' });
  assert.deepEqual([...w.bound()], ['loader'], 'a window shown before its turn is bound at once');
  assert.equal(w.presenter.windows.loader.isOpen(), true);
  await until(() => w.bound().length === 3);
  // made while the page loads without `later`: bound before the main window's start
  const early = makePage(SCRIPTS, { html: HTML, files: { [`${APP}/data/html/dictionaries/en.json`]: en } }).window;
  early.eval(`window._D = function (t) { return t; };
    window.a = new Window(new WindowAlert(), 'alert'); a.assignWindow('alert');
    jQuery(function () { window.atStart = !!jQuery('#alert').dialog('instance'); });`);
  await until(() => early.atStart !== undefined);
  assert.equal(early.atStart, true);
  // a window made after the document is ready binds as soon as it can, later or not
  w.eval(`jQuery('body').append('<div id="late"></div>'); window.late = new Window(new WindowAlert(), 'late'); late.assignWindow('late', true);`);
  await until(() => !!w.jQuery('#late').dialog('instance'));
});

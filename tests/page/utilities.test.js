'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makePage, load, settle, DIST, JQUERY, MD5 } = require('./harness');

const MODEL_ORDER = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));

function page(extra = [], options = {}) {
  return makePage([JQUERY, 'js/utils.js', 'js/classes/ZelDeskShim.js', 'js/jquery/jquery-methods-1.0.0.js',
    'js/page-utilities.js', 'js/Presenter/Topics.js', 'js/application-methods.js', 'js/classes/AppMode.js', 'js/classes/Profiler.js',
    ...extra], options);
}

test('publish/subscribe: fast topics, copies of the handler list, stop and prevent', () => {
  const { window } = page();
  const $ = window.jQuery;
  const seen = [];
  function once() { seen.push('once'); $.unsubscribe('/a/b', once); }
  $.subscribe('/a/b', once);
  $.subscribe('/a/b', function (e, x, y) { seen.push(['second', x, y, this === e.target]); });
  $.publish('/a/b', [1, 2]);
  assert.deepEqual(seen, ['once', ['second', 1, 2, true]], 'a handler that unsubscribes still lets the rest run');
  seen.length = 0;
  $.publish('/a/b', 'one');
  assert.deepEqual(seen, [['second', 'one', undefined, true]]);

  const order = [];
  $.subscribe('/stop', (e) => { order.push(1); e.stopImmediatePropagation(); });
  $.subscribe('/stop', () => order.push(2));
  $.publish('/stop');
  assert.deepEqual(order, [1]);

  let prevented;
  $.subscribe('/prevent', () => false);
  $.subscribe('/prevent', (e) => { prevented = e.isDefaultPrevented(); });
  $.publish('/prevent', null);
  assert.equal(prevented, true);

  $.unsubscribe();
  seen.length = 0;
  $.publish('/a/b', 1);
  assert.deepEqual(seen, []);
});

test('publish/subscribe: legacy topics go through the event path with the data as arguments', () => {
  const { window } = page();
  const $ = window.jQuery;
  const got = [];
  $.subscribe('model.changed', (e, a, b) => got.push(['dot', a, b]));
  $.subscribe('/x/y', (e, a) => got.push(['fast', a]));
  $.subscribe('/x/y', { k: 1 }, (e, a) => got.push(['event', a]));   // three arguments: the event path
  $.publish('model.changed', [1, 2]);
  $.publish('/x/y', 7);
  assert.deepEqual(got, [['dot', 1, 2], ['fast', 7], ['event', 7]]);
  $.unsubscribe('model.changed');
  $.publish('model.changed', [1]);
  assert.equal(got.length, 3);
});

test('zelMap takes plain values at once and promises later', async () => {
  const { window } = page();
  assert.equal(window.zelMap('a', (v) => v + '!'), 'a!');
  const p = window.zelMap(Promise.resolve('b'), (v) => v + '!');
  assert.equal(typeof p.then, 'function');
  assert.equal(await p, 'b!');
});

test('getQTFunctions reads the parameter lists of the desktop object', () => {
  const { window } = page();
  const f = window.getQTFunctions();
  assert.equal(Object.keys(f).length, 81);
  assert.deepEqual([...f.ETSProject_refusal], ['projectPath', 'filePath']);
  assert.deepEqual([...f.saveProject], ['json', 'projectPath', 'dstDir', 'extension']);
  assert.deepEqual([...f.clearProject], ['']);
});

test('generateUUID gives version-4 texts', () => {
  const { window } = page();
  const seen = new Set();
  for (let i = 0; i < 200; i++) {
    const u = window.generateUUID();
    assert.match(u, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    seen.add(u);
  }
  assert.equal(seen.size, 200);
});

test('chart settings of data types', () => {
  const { window } = page();
  const cases = [
    ['Number 2 decimals', { chartType: 'number', unit: '', decimals: 2 }],
    ['Percent', { chartType: 'number', unit: '%' }],
    ['Energy (kWh)', { chartType: 'energy', unit: 'kWh' }],
    ['Temperature Decimal °F', { chartType: 'temperature', unit: '°F', decimals: 2 }],
    ['Text', { chartType: '', unit: '' }],
    ['__proto__', { chartType: '', unit: '' }],
  ];
  for (const [name, want] of cases) assert.deepEqual({ ...window.getConfigFromDataType(name) }, want, name);
});

test('resizeToMax fits and centres', () => {
  const { window } = page();
  const cases = [
    [[200, 100, 64], { width: 64, height: 32, x: 0, y: 16 }],
    [[100, 200, 64], { width: 32, height: 64, x: 16, y: 0 }],
    [[50, 50, 64], { width: 64, height: 64, x: 0, y: 0 }],
    [[3, 2, 10], { width: 10, height: 6, x: 0, y: 2 }],
  ];
  for (const [args, want] of cases) assert.deepEqual({ ...window.resizeToMax(...args) }, want, args.join(','));
});

test('the page digest gives the lower-case hex MD5 of the UTF-8 text', () => {
  const { window } = makePage([MD5]);
  const cases = [
    ['', 'd41d8cd98f00b204e9800998ecf8427e'],
    ['abc', '900150983cd24fb0d6963f7d28e17f72'],
    ['message digest', 'f96b697d7cb7938d525a2f31aaf161d0'],
    ['12345678901234567890123456789012345678901234567890123456789012345678901234567890', '57edf4a22be3c955ac49da2e2107b67a'],
    ['password', '5f4dcc3b5aa765d61d8327deb882cf99'],
    ['Grüße €', require('node:crypto').createHash('md5').update('Grüße €', 'utf8').digest('hex')],
  ];
  for (const [text, want] of cases) assert.equal(window.md5(text), want, JSON.stringify(text));
});

test('password rules', () => {
  const p = page([MD5]);
  const { window } = p;
  const cases = [
    ['1234567', true, false], ['12345678', false, true], ['PassWord', false, true],
    ['5f4dcc3b5aa765d61d8327deb882cf99', false, true], ['5F4DCC3B5AA765D61D8327DEB882CF99', false, true],
    ['25d55ad283aa400af464c76d713c07ad', false, true], ['x7Kq!p2Lz', false, false], ['', true, false],
  ];
  for (const [val, short, common] of cases) {
    assert.equal(window.tooShortPassword(val), short, `short ${val}`);
    assert.equal(window.tooCommonPassword(val), common, `common ${val}`);
  }
  // The application preference that switches them off is tested with the real preferences in pagebase.test.js.
});

test('colour conversions', () => {
  const { window } = page();
  const u = window.pageUtils;
  const cases = [
    ['rgba(255, 128, 0, 0.5)', '#ff8000'], ['#ABC', '#aabbcc'], ['abcd', '#aabbcc'], ['  #A0B0C0ff ', '#a0b0c0'],
    ['rgb(300, -5, 12.6)', '#ff000d'], ['rgb(x, 1, 2)', '#000102'], ['transparent', '#000000'], ['#abcde', '#000000'],
  ];
  for (const [text, want] of cases) assert.equal(u.textRgb2hex(text), want, text);
  assert.equal(u.rgb2hex(1, 2, 255), '#0102ff');
  assert.deepEqual({ ...u.hex2rgb('#0a0b0c') }, { r: 10, g: 11, b: 12, R: 10, G: 11, B: 12 });
  assert.equal(u.hex2rgb('#abc'), null);
});

test('escaping and form rows keep outside text as text', () => {
  const { window } = page();
  const u = window.pageUtils;
  assert.equal(u.escapeHtml(`<a href="x">'&'</a>`), '&lt;a href=&quot;x&quot;&gt;&#039;&amp;&#039;&lt;/a&gt;');
  assert.equal(u.decodeHtmlSpecialChar('&LT;b&gt;'), '<b>');
  const holder = window.document.createElement('div');
  holder.innerHTML = u.formRow('<img src=x onerror=alert(1)> Name :', '<input id="f">');
  assert.equal(holder.querySelector('label.form-label').textContent, '<img src=x onerror=alert(1)> Name');
  assert.equal(holder.querySelectorAll('img').length, 0);
  assert.ok(holder.querySelector('.form-field #f'));
  holder.innerHTML = u.valueListRow(true) + u.valueListRow(false);
  const rows = holder.querySelectorAll('.value-list-row');
  assert.equal(rows.length, 2);
  assert.equal(holder.querySelectorAll('button').length, 0, 'no button without the value-list handlers behind it');
  assert.deepEqual([...rows].map((r) => r.querySelectorAll('input').length), [4, 3]);
  assert.equal(rows[0].querySelector('.value-list-hide').textContent.trim(), 'Hide item in App');
  holder.innerHTML = u.formCheckRow('Use "x"', 'chk', true);
  assert.equal(holder.querySelector('#chk').checked, true);
  assert.equal(holder.querySelector('label').getAttribute('for'), 'chk');
});

test('a guide link opens web addresses in the system browser and keys through the help links', () => {
  const p = page();
  const { window, host } = p;
  window.application = { getHelpLink: (k) => `https://help.example/${k}` };
  const holder = window.document.createElement('div');
  holder.innerHTML = window.pageUtils.formGuideRow('https://example.org/guide') + window.pageUtils.formGuideRow('knx', 'KNX help');
  window.document.body.appendChild(holder);
  const links = holder.querySelectorAll('a');
  assert.equal(links[1].textContent, 'KNX help');
  links[0].click();
  links[1].click();
  assert.deepEqual(host.invoked('open_browser').map((i) => i.args.url), ['https://example.org/guide', 'https://help.example/knx']);
});

test('key filters let Enter and allowed characters through', () => {
  const { window } = page();
  const u = window.pageUtils;
  const key = (k) => {
    const e = new window.KeyboardEvent('keypress', { key: k, cancelable: true, keyCode: k === 'Enter' ? 13 : k.charCodeAt(0) });
    return e;
  };
  const cases = [
    ['onlyPosInt', '5', true], ['onlyPosInt', '-', false], ['onlyInt', '-', true], ['onlyFloat', '.', true],
    ['onlyPosFloat', '-', false], ['onlyPhyAddress', '.', true], ['onlyPosInt', 'Enter', true], ['onlyInt', 'a', false],
  ];
  for (const [filter, k, pass] of cases) {
    const e = key(k);
    u[filter](e);
    assert.equal(!e.defaultPrevented, pass, `${filter} ${k}`);
  }
  const field = { value: '192.168.100.100' };
  const e = key('1');
  window.event = e;
  u.onlyIpAddress(field);
  assert.equal(e.defaultPrevented, true, 'a full address takes no more keys');
});

test('CSV export: labels, quoted values, CRLF lines, and a save through the dialog', async () => {
  const p = page();
  const { window, host } = p;
  host.commands.dialog_save_file = () => '/out/report';
  await window.pageUtils.JSONToCSVConvertor([{ a: 1, b: 'x"y' }, { a: 2, b: 'z' }], 'ignored', true);
  assert.equal(host.files.get('/out/report.csv'), 'a,b\r\n"1","x""y"\r\n"2","z"\r\n');
  assert.deepEqual({ ...host.invoked('dialog_save_file')[0].args }, { title: 'Choose Where to save CSV file', path: '', filter: '*.csv' });
  const alerts = [];
  window.alert = (m) => alerts.push(m);
  window.pageUtils.JSONToCSVConvertor('[]', '', false);
  assert.deepEqual(alerts, ['Invalid data']);
});

test('stack, queue and the prototype additions', () => {
  const { window } = page();
  const s = new window.pageUtils.Stack();
  s.push(1); s.push(2);
  assert.equal(s.pop(), 2);
  assert.equal(s.length(), 1);
  s.empty();
  assert.equal(s.isEmpty(), true);
  const q = new window.pageUtils.Queue();
  q.enqueue(1); q.enqueue(2);
  assert.equal(q.dequeue(), 1);
  assert.equal(window.eval('"abc".capitalizeFirst()'), 'Abc');
});

test('KNX address conversions, plugin order and the host build version', () => {
  const { window } = page();
  assert.equal(window.vimarGroupAdrConverter(2305), '1/1/1');
  assert.equal(window.vimarGroupAdrConverter(65535), '31/7/255');
  assert.equal(window.vimarPhAdrConverter(4353), '1.1.1');
  assert.equal(window.vimarPhAdrConverter(65535), '15.15.255');
  const sorted = window.sortLocalPluginsFileName([{ name: 'a.json' }, { name: ' ZelLogic.json ' }, { name: 'b' }]);
  assert.deepEqual([...sorted.map((f) => f.name)], [' ZelLogic.json ', 'a.json', 'b']);
  assert.equal(window.getQTBuildversion(), '210');
});

test('application modes: ranks, the tier none, server-only ids', () => {
  const modes = JSON.stringify({
    components: { pro: ['knx-scene'], beta: ['matter'], none: ['legacy'] },
    zelOnly: { components: ['cloud'] },
  });
  const p = page([], {
    before: (w) => {
      const Real = w.XMLHttpRequest;
      w.XMLHttpRequest = class extends Real {
        open(m, url, a) { super.open(m, url, a); this.getUrl = url; }
        send(body) {
          if (this.getUrl === 'skins/modes.json') { this.status = 200; this.responseText = modes; return; }
          super.send(body);
        }
      };
    },
  });
  const { window } = p;
  for (const f of MODEL_ORDER) load(window, `js/Model/${f}`);
  window.Model.install(window, {});
  const store = { mode: 'lite' };
  const application = { zel: false };
  window.presenter = { preferences: { getParameter: (k) => store[k], getApplicationPreference: (k) => application[k] } };
  const A = window.AppMode;
  assert.equal(A.current(), 'lite');
  assert.equal(A.isVisible('components', 'knx-scene'), false);
  assert.equal(A.isVisible('components', 'unlisted'), true);
  assert.equal(A.isVisible('components', 'knx-scene', 'pro'), true);
  for (const m of ['lite', 'pro', 'beta']) assert.equal(A.isVisible('components', 'legacy', m), false);
  store.mode = 'weird';
  assert.equal(A.current(), 'beta');
  assert.deepEqual([...A.hidden('components', 'pro')].sort(), ['legacy', 'matter']);
  // server-only ids hide while the skin has app support and the feature is off
  window.zelManager.skin = { HasPemu: true };
  assert.equal(A.isVisible('components', 'cloud', 'beta'), false);
  assert.equal(A.hidesParam({ zelOnly: true }), true);
  application.zel = true;
  assert.equal(A.isVisible('components', 'cloud', 'beta'), true, 'the application preference zel');
  store.enableZel = false;
  assert.equal(A.isVisible('components', 'cloud', 'beta'), false, 'enableZel wins');
  store.enableZel = true;
  assert.equal(A.isVisible('components', 'cloud', 'beta'), true);
});

test('profiler logs the elapsed time once', () => {
  const p = page();
  p.window.Profiler.endTime();
  p.window.Profiler.beginTime();
  p.window.Profiler.endTime();
  p.window.Profiler.endTime();
  assert.equal(p.logs.log[0], 'Undefined time stamp');
  assert.match(p.logs.log[1], /^Execution time: \d+$/);
  assert.equal(p.logs.log[2], 'Undefined time stamp');
});

test('the date guard leaves a sound engine alone', () => {
  const p = makePage([]);
  const before = p.window.Date;
  p.window.eval(require('node:fs').readFileSync(require('node:path').join(__dirname, '../../dist/js/wine-date-fix.js'), 'utf8'));
  assert.equal(p.window.Date, before);
});

test('the date guard replaces a Date whose local fields are off', () => {
  const p = makePage([]);
  // an engine that reports a time-zone offset of 1500 minutes (beyond ±840)
  p.window.eval(`(function(){ var N = Date; var off = N.prototype.getTimezoneOffset;
    N.prototype.getTimezoneOffset = function () { return off.call(this) + 1440; }; })();`);
  p.window.eval(require('node:fs').readFileSync(require('node:path').join(__dirname, '../../dist/js/wine-date-fix.js'), 'utf8'));
  const d = p.window.eval('new Date(2026, 0, 15, 23, 30)');
  assert.equal(d.getHours(), 23);
  assert.equal(d.getDate(), 15);
  assert.ok(Math.abs(d.getTimezoneOffset()) <= 840);
  assert.equal(p.window.eval('typeof Date.now()'), 'number');
  d.setHours(1);
  assert.equal(d.getHours(), 1);
  assert.equal(d.getDate(), 15);
});

test('deep merges of outside JSON with the page jQuery do not reach Object.prototype', () => {
  const { window } = page();
  const outside = window.JSON.parse('{"__proto__":{"polluted":1},"constructor":{"prototype":{"polluted":2}},"a":{"b":1}}');
  const merged = window.jQuery.extend(true, {}, outside);
  assert.equal(window.eval('({}).polluted'), undefined);
  assert.equal(window.Object.prototype.polluted, undefined);
  assert.equal(merged.a.b, 1);
});

test('element builders give fresh trees whose texts are set as text', () => {
  const { window } = page();
  window._D = (t) => `<b>${t}</b>`;
  const row = window.getComponentHtmlElement();
  assert.equal(row.find('.component-id').text(), 'n.d.');
  assert.equal(row.find('.zel-values').text(), 'n.d.');
  const gw = window.getGatewayHtmlElement();
  assert.equal(gw.find('.gateway-protocol-label').text(), '<b>Protocol</b>');
  assert.equal(gw.find('b').length, 0, 'translations go in as text');
  assert.notEqual(window.getComponentHtmlElement()[0], row[0]);
  assert.equal(window.getRelationElementHtml().find('.relation-operator').text(), 'UNIDIRECTIONAL');
  assert.equal(window.getPluginElementHtml().find('input.uploadPlugin').attr('type'), 'checkbox');
});

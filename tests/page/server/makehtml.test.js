'use strict';
// Tools > Scripts > Make HTML: the built page (its pages, controls and escaping), its socket script
// against a real WebSocket server on 127.0.0.1, and the menu script in the real page writing and
// copying "zel.php".
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { JSDOM } = require('jsdom');
const { WebSocketServer } = require('ws');
const { until, DIST } = require('../harness');
const { page } = require('../presenter/helpers');

const SCRIPT = fs.readFileSync(path.join(DIST, 'tools/makehtml.js'), 'utf8');
const SOCKET = fs.readFileSync(path.join(DIST, 'tools/makehtml_ws.js'), 'utf8');
const CSS = fs.readFileSync(path.join(DIST, 'tools/makehtml.css'), 'utf8');

// The builder alone: without a model the script only defines it.
const { MakeHtml } = (() => {
  const w = new JSDOM('', { runScripts: 'outside-only' }).window;
  w.eval(SCRIPT);
  return w.makehtml;
})();

const el = (UId, parentUid, UILevel, name, referenceUId) => ({ UId, parentUid, UILevel, name, referenceUId });
const COMPONENTS = {
  11: { type: 'switch', name: 'Ceiling' }, 12: { type: 'info-color', name: 'Strip' }, 13: { type: 'info', name: 'Temperature' },
  14: { type: 'slider', name: 'Volume' }, 15: { type: 'pulse', name: 'Bell' }, 16: { type: 'scenario', name: 'Evening' },
  17: { type: 'thermostat', name: 'Thermo' },
};
const UI = [
  el(1, undefined, 'level-11', 'Home'),
  el(2, 1, 'level-12', 'Living'),
  el(4, 2, 'level-13', 'Ceiling', 11),
  el(5, 2, 'level-13', '', 13),
  el(6, 2, 'level-13', 'Thermo', 17),
  el(3, 1, 'level-12', 'Kitchen'),
  el(7, 3, 'level-13', 'Volume', 14),
  el(8, undefined, 'level-11', 'Quick'),
  el(9, 8, 'level-13', 'Bell', 15),
  el(10, 8, 'level-13', 'Evening', 16),
  el(12, 8, 'level-13', 'Strip', 12),
];
const build = (ui = UI, css = CSS, socket = '') => MakeHtml.build(ui, (uid) => COMPONENTS[uid], css, socket);
const parse = (html) => new JSDOM(html).window.document;

test('the page: a main menu of the top elements, a page per child, controls on the component level', () => {
  const doc = parse(build());
  const pages = [...doc.querySelectorAll('[data-role="page"]')].map((p) => ({
    id: p.id, title: p.querySelector('h1').textContent,
    links: [...p.querySelectorAll('li a')].map((a) => [a.textContent, a.getAttribute('href')]),
    controls: [...p.querySelectorAll('[zelid]')].map((c) => `${c.tagName.toLowerCase()} ${c.getAttribute('zeltype')} ${c.getAttribute('zelid')}`),
  }));
  assert.deepEqual(pages, [
    { id: 'zel-page-1', title: 'Main menu', links: [['Home', '#zel-page-2'], ['Quick', '#zel-page-5']], controls: [] },
    { id: 'zel-page-2', title: 'Home', links: [['Living', '#zel-page-3'], ['Kitchen', '#zel-page-4']], controls: [] },
    { id: 'zel-page-3', title: 'Living', links: [], controls: ['select switch 11', 'span info 13'] },
    { id: 'zel-page-4', title: 'Kitchen', links: [], controls: ['input slider 14'] },
    // a first child on the component level makes the top element a control page
    { id: 'zel-page-5', title: 'Quick', links: [], controls: ['button pulse 15', 'button scenario 16', 'select info-color 12'] },
  ]);
  const flip = doc.querySelector('select[zelid="11"]');
  assert.deepEqual([...flip.options].map((o) => [o.value, o.textContent]), [['FALSE', 'Off'], ['TRUE', 'On']]);
  assert.equal(flip.getAttribute('data-role'), 'flipswitch');
  const range = doc.querySelector('input[zelid="14"]');
  assert.deepEqual([range.type, range.min, range.max], ['range', '0', '100']);
  assert.equal(doc.querySelector('[zelid="13"]').closest('.zel-info').querySelector('.zel-label').textContent, 'Temperature',
    'an element without a name shows its component\'s');
  const head = doc.head.innerHTML;
  for (const r of ['./web_resources/jquery.mobile-1.4.5.min.css', './web_resources/jquery-1.11.1.min.js', './web_resources/jquery.mobile-1.4.5.min.js']) {
    assert.ok(head.includes(r), r);
  }
  assert.ok(doc.querySelector('style').textContent.includes('.zel-control'), 'the style sheet is inline');
});

test('names and ids from the project stay text, in text and attributes; inline texts cannot close their element', () => {
  const evil = '<img src=x onerror="alert(1)">&"\'';
  const ui = [el(1, undefined, 'level-11', evil), el(2, 1, 'level-13', evil, '7" onclick="x')];
  const html = MakeHtml.build(ui, () => ({ type: 'switch', name: 'n' }), 'a{} </style><script>alert(2)</script>', 'var s = "</script><img src=y>";');
  const doc = parse(html);
  assert.equal(doc.querySelectorAll('img').length, 0);
  assert.equal(doc.querySelectorAll('script:not([src])').length, 1);
  assert.equal(doc.querySelector('#zel-page-2 h1').textContent, evil);
  assert.equal(doc.querySelector('#zel-page-1 li a').textContent, evil);
  const c = doc.querySelector('[zelid]');
  assert.equal(c.getAttribute('zelid'), '7" onclick="x');
  assert.equal(c.hasAttribute('onclick'), false);
  assert.equal(doc.querySelector('label').textContent, evil);
});

test('an empty or broken interface gives a main menu without entries', () => {
  for (const ui of [[], undefined, [null, 5, 'x']]) {
    const doc = parse(MakeHtml.build(ui, () => undefined, '', ''));
    assert.equal(doc.querySelectorAll('[data-role="page"]').length, 1);
    assert.equal(doc.querySelectorAll('li').length, 0);
  }
});

// ---- the socket script ----------------------------------------------------------------------

const { ZelPageSocket } = (() => {
  const w = new JSDOM('', { runScripts: 'outside-only' }).window;
  w.zelPageSocketManual = true;
  w.eval(SOCKET);
  return { ZelPageSocket: w.ZelPageSocket };
})();

const addresses = [
  ['http://192.168.1.5/zel.php', 'ws://192.168.1.5:14001'],
  ['http://10.0.0.9/access/zel.php', 'ws://10.0.0.9:14001'],
  ['http://172.16.0.1/zel.php', 'ws://172.16.0.1:14001'],
  ['http://172.31.255.1/zel.php', 'ws://172.31.255.1:14001'],
  ['https://172.32.0.1/access/zel.php', 'wss://172.32.0.1/WebSocketService'],
  ['https://cloud.example.org/access/7/zel.php', 'wss://cloud.example.org/WebSocketService'],
  ['http://cloud.example.org/zel.php', 'ws://cloud.example.org:14001'],
  ['http://127.0.0.1/zel.php?ip=10.1.2.3&port=9001', 'ws://10.1.2.3:9001'],
  ['https://cloud.example.org/access/zel.php?ip=192.168.0.2', 'ws://192.168.0.2:14001'],
];
for (const [href, want] of addresses) {
  test(`socket address of ${href}`, () => {
    const u = new URL(href);
    assert.equal(ZelPageSocket.address({ href, hostname: u.hostname, search: u.search }), want);
  });
}

// The built page in a window of its own (scripts run), its socket on a real server on 127.0.0.1.
async function livePage(query) {
  const wss = new WebSocketServer({ host: '127.0.0.1', port: 0, handleProtocols: (set) => (set.has('binary') ? 'binary' : false) });
  await new Promise((r) => wss.once('listening', r));
  const got = [];
  const sockets = [];
  let protocols;
  wss.on('connection', (ws, req) => {
    protocols = req.headers['sec-websocket-protocol'];
    sockets.push(ws);
    ws.on('message', (m) => got.push(JSON.parse(String(m))));
  });
  const port = wss.address().port;
  const html = build(UI, CSS, SOCKET).replace(/<script src=[^>]*><\/script>/g, '');
  const dom = new JSDOM(html, { url: `http://192.168.7.7/zel.php?ip=127.0.0.1&port=${port}${query || ''}`, runScripts: 'dangerously' });
  const w = dom.window;
  return {
    w, wss, got, sockets, protocols: () => protocols,
    send: (m) => sockets.at(-1).send(JSON.stringify(m)),
    close() { dom.window.close(); for (const s of wss.clients) s.terminate(); wss.close(); },
  };
}

test('the page subscribes its controls but pulses, shows what arrives and sends what the user does', async () => {
  const p = await livePage();
  try {
    await until(() => p.got.length === 5);
    assert.deepEqual(p.protocols().split(',').map((s) => s.trim()), ['binary', 'base64']);
    assert.deepEqual(p.got.map((m) => [m.topic, m.payload.parameterID]).sort(),
      [['subscribe', '11'], ['subscribe', '12'], ['subscribe', '13'], ['subscribe', '14'], ['subscribe', '16']]);
    const $ = (s) => p.w.document.querySelector(s);
    const values = [
      ['11', 'True', () => $('[zelid="11"]').value, 'TRUE'],
      ['11', '0', () => $('[zelid="11"]').value, 'FALSE'],
      ['12', '1', () => $('[zelid="12"]').value, 'TRUE'],
      ['14', '42.7', () => $('[zelid="14"]').value, '42'],
      ['13', '<b>21 °C</b>', () => $('[zelid="13"]').textContent, '<b>21 °C</b>'],
    ];
    for (const [id, value, read, want] of values) {
      p.send({ parameterID: id, value });
      await until(() => read() === want);
    }
    assert.equal($('[zelid="13"]').children.length, 0, 'text stays text');
    p.got.length = 0;
    const s = $('[zelid="11"]');
    s.value = 'TRUE';
    s.dispatchEvent(new p.w.Event('change', { bubbles: true }));
    $('[zelid="15"]').click();
    await until(() => p.got.length === 2);
    assert.deepEqual(p.got, [{ topic: 'change', payload: { parameterID: '11', value: 'TRUE' } },
      { topic: 'change', payload: { parameterID: '15', value: '1' } }]);
  } finally {
    p.close();
  }
});

test('a closed socket reconnects after `retry` ms, and not at all without it', async () => {
  for (const [query, again] of [['&retry=30', true], ['', false]]) {
    const p = await livePage(query);
    try {
      await until(() => p.sockets.length === 1 && p.got.length === 5);
      p.sockets[0].close();
      if (again) await until(() => p.sockets.length === 2 && p.got.length === 10);
      else {
        await new Promise((r) => setTimeout(r, 150));
        assert.equal(p.sockets.length, 1);
      }
    } finally {
      p.close();
    }
  }
});

// ---- the menu script in the page ------------------------------------------------------------

const STORAGE = '/home/u/.config/com.halvec.manager/ZELManager/zel.php';

async function menuPage(copyRecords) {
  const p = await page({
    commands: {
      zel_copy_file: (args) => {
        p.copy = args;
        setTimeout(() => { for (const r of copyRecords || []) args.onProgress.onmessage(r); }, 5);
        return JSON.stringify({ status: 'copy in progress' });
      },
    },
  });
  const doc = {
    Application: { version: '3.1', date: '2026-01-02T03:04:05.000Z' }, Gateways: [],
    Components: Object.entries(COMPONENTS).map(([UId, c]) => ({ UId, type: c.type, name: c.name, gateway: 'zel-ghost' })),
    Users: [{ name: 'admin', id: 'user_1', password: '', userInterfaceStyle: 'classic', UI }],
  };
  assert.equal(p.app.loadProject(p.window.JSON.parse(JSON.stringify(doc))), true);
  p.app.selectUser(p.model.getUsers()[0]);
  p.errors = [];
  p.window.zelError = (t) => p.errors.push(String(t));
  return p;
}
const run = (p) => p.window.eval(SCRIPT);

test('without a connection nothing is written or copied', async () => {
  const p = await menuPage();
  run(p);
  await until(() => p.alertText() !== null);
  assert.equal(p.alertText(), 'A server connection is required to use this function!');
  assert.equal(p.host.files.has(STORAGE), false);
  assert.equal(p.copy, undefined);
});

for (const c of [
  { name: 'a completed copy says "HTML uploaded!"', records: [{ status: 'copy in progress' }, { status: 'MD5 verify' }, { status: 'complete' }], alert: 'HTML uploaded!' },
  { name: 'a copy whose MD5 differs is a failure', records: [{ status: 'MD5 Error' }], error: 'HTML upload failed!\nMD5 Error' },
  { name: 'a failed copy shows its message', records: [{ status: 'error', message: 'file not found' }], error: 'HTML upload failed!\nfile not found' },
]) {
  test(`with a connection the page is written to the storage folder and copied: ${c.name}`, async () => {
    const p = await menuPage(c.records);
    p.host.emit('zel://connection', { connection: 'Connection Ready' });
    run(p);
    await until(() => p.copy);
    assert.equal(p.copy.source, STORAGE);
    assert.equal(p.copy.fileName, 'zel.php');
    const doc = parse(p.host.files.get(STORAGE));
    assert.deepEqual([...doc.querySelectorAll('#zel-page-1 li a')].map((a) => a.textContent), ['Home', 'Quick']);
    assert.equal(doc.querySelectorAll('[zelid]').length, 6);
    if (c.alert) {
      await until(() => p.alertText() !== null);
      assert.equal(p.alertText(), c.alert);
      assert.deepEqual(p.errors, []);
    } else {
      await until(() => p.errors.length);
      assert.deepEqual(p.errors, [c.error]);
      assert.equal(p.alertText(), null);
    }
  });
}

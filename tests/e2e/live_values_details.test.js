'use strict';
// The details popup of a composite row in the real program against the test server on 127.0.0.1: a
// clima linked to a switch, a thermostat, a drop-down, a slider and an info shows two parts in its
// row and all five in the popup with the values the server holds and pushes; a choice in the
// drop-down and a number typed into the slider reach the server's store; an irrigation's popup adds
// a zone with "Add" and the server keeps the sequence; an RGB light's colour is picked at its swatch; a
// shutter row sends Down (screenshots in build/e2e-shots/).
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { Key } = require('selenium-webdriver');
const { startApp, startZelServer, zelTestServer, program, shot, pointer, connectServerWindow } = require('./harness');

const missing = (!fs.existsSync(program) && 'build/halvec-manager is not built') ||
  (!fs.existsSync(zelTestServer) && 'build/zel-test-server is not built');
const USER = 'admin';
const PASSWORD = 'e2e-Details-5';

let app;
let server;

async function until(script, ms, what, ...args) {
  try {
    await app.driver.wait(async () => app.driver.executeScript(script, ...args), ms, what);
  } catch (e) {
    const seen = await app.driver.executeScript(`const p = document.querySelector('.zm-values-popup');
      return { popup: p ? p.innerText : null, alert: jQuery('#alert').text(), connected: zelDesk.ZELIsConnected() }`);
    throw new Error(`${e.message}: ${JSON.stringify(seen)}\n${server.output().slice(-2000)}`);
  }
}

// What the server holds for a UId now: asked again, its answer read.
async function readBack(uid) {
  await app.driver.executeScript(`window.__answers = []; LiveValues.request([arguments[0]])`, uid);
  await until(`return __answers.some((e) => e[0] === arguments[0])`, 15000, `the value of ${uid} is read back`, uid);
  return app.driver.executeScript(`return __answers.filter((e) => e[0] === arguments[0]).at(-1)[1]`, uid);
}

// The popup's rows: label, the control's kind and what it shows.
const POPUP = `const p = document.querySelector('.zm-values-popup');
  if (!p) return null;
  const r = p.getBoundingClientRect();
  const b = document.querySelector('.zm-values-more.zm-on').getBoundingClientRect();
  return { title: p.querySelector('.zm-values-popup-title').textContent,
    box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: innerWidth, height: innerHeight },
    beside: (r.bottom <= b.top || r.top >= b.bottom) && Math.abs(r.right - b.right) <= 1,
    rows: [...p.querySelectorAll('.zm-values-detail')].map((line) => {
      const v = line.querySelector('.zm-value');
      const sel = v.querySelector('select');
      const num = v.querySelector('.zm-value-number');
      const shown = v.querySelector('.zm-value-toggle') ? v.querySelector('.zm-value-toggle').textContent
        : sel ? (sel.selectedIndex >= 0 ? sel.options[sel.selectedIndex].textContent : '')
        : num ? (num.value + ' ' + v.querySelector('.zm-value-unit').textContent).trim()
        : v.querySelector('.zm-value-text') ? v.querySelector('.zm-value-text').value
        : v.querySelector('.zm-zones') ? String(v.querySelectorAll('.zm-zone').length)
        : (v.querySelector('.zm-value-plain') || v).textContent;
      const cr = v.getBoundingClientRect(), lr = line.querySelector('.zm-values-detail-label').getBoundingClientRect();
      return { label: line.querySelector('.zm-values-detail-label').textContent, kind: v.className.replace('zm-value zm-kind-', ''),
        shown, live: line.classList.contains('zm-live'), inside: cr.left >= lr.right - 1 && cr.right <= r.right + 1 && lr.left >= r.left - 1 };
    }), text: p.innerText };`;

before(async () => {
  if (missing) return;
  app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  server = await startZelServer({ user: USER, password: PASSWORD });
  await until(`return !document.getElementById('zel-boot-splash') && !!window.mainmenu && !!window.zelMainTrees
    && !!zelMainTrees.mounted() && jQuery('#databaseManager').hasClass('ui-dialog-content')`, 20000, 'the page is ready');
});
after(async () => {
  if (app) await app.stop();
  if (server) await server.stop();
});

test('a clima row shows its parts, its popup every linked value; a drop-down choice and a typed slider value reach the server; an irrigation popup adds a zone',
  { skip: missing }, async () => {
    const d = app.driver;
    const p = pointer(d);
    const click = async (sel, text) => p.click(await p.centre(sel, text));
    const made = await d.executeScript(`window.__answers = [];
      jQuery.subscribe(Topics.VIEW_COMPONENTS_LIVE_VALUE, (e, node, value) => __answers.push([String(node.data.UId), value]));
      const add = (type, params) => {
        const n = application.addComponent(Object.assign({ type }, params));
        if (!n) throw new Error(type + ' not built');
        for (const [k, v] of Object.entries(params)) n.data.setParamVal(k, v);
        return n;
      };
      const power = add('switch', { name: 'Clima power' });
      const setpoint = add('thermostat', { name: 'Clima setpoint', min: 5, max: 30, step: 0.5 });
      const mode = add('combo', { name: 'Clima mode', values: [{ value: '0', description: 'Auto' }, { value: '1', description: 'Heat' },
        { value: '2', description: 'Cool' }] });
      const fan = add('slider', { name: 'Clima fan', min: 0, max: 100 });
      const temp = add('info', { name: 'Room temperature' });
      const clima = add('clima', { name: 'E2E Clima', 'gui/onoff': String(power.data.UId), 'gui/thermostat': String(setpoint.data.UId),
        'gui/mode': String(mode.data.UId), 'gui/fanspeed': String(fan.data.UId), 'gui/temperature': String(temp.data.UId) });
      const lawn = add('switch', { name: 'Lawn valve' });
      const roses = add('switch', { name: 'Roses valve' });
      const garden = add('irrigation', { name: 'E2E Garden',
        'gui/valveComponents': JSON.stringify([{ UId: lawn.data.UId }, { UId: roses.data.UId }]) });
      zelMainTrees.mounted().tree.update();
      const uid = (n) => String(n.data.UId);
      return { power: uid(power), setpoint: uid(setpoint), mode: uid(mode), fan: uid(fan), temp: uid(temp), clima: clima.data.id,
        garden: garden.data.id, gardenUid: uid(garden) };`);
    // the server holds values before the page connects
    server.send(`set ${made.power} uint 1`);
    server.send(`set ${made.setpoint} string 21.5 °C`);
    server.send(`set ${made.mode} uint 2`);
    server.send(`set ${made.fan} double 0.4`);
    server.send(`set ${made.temp} string 22.3 °C`);
    server.send(`set ${made.gardenUid} string ${JSON.stringify([{ zoneSelected: 1, maskDays: '5', enabled: 'True', duration: '00:20:00' }])}`);
    await new Promise((r) => setTimeout(r, 300));

    await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
    await until(`return LiveValues.connected() === true`, 30000, 'connected');

    // the row: the switch and the setpoint of its slots, and the button of the details
    await until(`const r = document.getElementById(arguments[0]);
      const t = r && r.querySelector('.zel-values .zm-value-toggle');
      return !!t && t.classList.contains('zm-on') && r.querySelector('.zel-values .zm-value-number').value !== ''`, 15000,
    'the clima row shows its parts', made.clima);
    const row = await d.executeScript(`const r = document.getElementById(arguments[0]);
      return { kinds: [...r.querySelectorAll('.zel-values > .zm-value')].map((e) => e.className),
        number: r.querySelector('.zel-values .zm-value-number').value, unit: r.querySelector('.zel-values .zm-value-unit').textContent,
        more: r.querySelector('.zel-values .zm-values-more').title };`, made.clima);
    assert.deepEqual(row, { kinds: ['zm-value zm-kind-toggle', 'zm-value zm-kind-number'], number: '21.50', unit: '°C', more: 'All values' });

    await click(`#${made.clima} .zel-values .zm-values-more`);
    await until(`const p = document.querySelector('.zm-values-popup');
      return !!p && [...p.querySelectorAll('.zm-values-detail')].length === 5
        && [...p.querySelectorAll('.zm-values-detail')].every((l) => l.classList.contains('zm-live'))`, 15000,
    'the popup shows every linked value');
    await shot(d, 'live-values-details.png');
    let s = await d.executeScript(POPUP);
    assert.equal(s.title, 'E2E Clima');
    assert.deepEqual(s.rows.map((r) => [r.kind, r.shown]), [
      ['toggle', 'ON'], ['number', '21.50 °C'], ['select', 'Cool'], ['number', '40'], ['text', '22.3 °C'],
    ]);
    for (const r of s.rows) {
      assert.ok(r.label.trim() !== '' && !/undefined|gui\//.test(r.label), `a readable label: ${r.label}`);
      assert.ok(r.inside, `the control of ${r.label} fits the popup beside its label`);
    }
    assert.ok(s.box.left >= 8 && s.box.top >= 8 && s.box.right <= s.box.width - 8 && s.box.bottom <= s.box.height - 8,
      `the popup stays inside the window: ${JSON.stringify(s.box)}`);
    assert.ok(s.beside, 'under or above its button, right-aligned with it');
    assert.doesNotMatch(s.text, /undefined/);

    // a pushed value reaches the popup
    server.send(`set ${made.temp} string 23.1 °C`);
    await until(`const p = document.querySelector('.zm-values-popup');
      return !!p && p.querySelectorAll('.zm-value-text')[0].value === '23.1 °C'`, 15000, 'the pushed value shows in the popup');

    // the drop-down: focused, the choice moved with the keyboard; the server then holds its index
    const modeSel = '.zm-values-popup .zm-kind-select select';
    await d.executeScript(`document.querySelector(arguments[0]).focus()`, modeSel);
    await d.actions().sendKeys(Key.ARROW_UP).perform();
    await until(`return document.querySelector(arguments[0]).selectedIndex === 1`, 5000, 'Heat chosen', modeSel);
    assert.equal(await readBack(made.mode), '1', 'the chosen index reached the server');

    // the slider: 75 typed and Enter sends 0.75; the server answers it, the field shows 75
    const fanField = '.zm-values-popup .zm-values-detail:nth-child(4) .zm-value-number';
    await p.retype(fanField, '75');
    await d.actions().sendKeys(Key.ENTER).perform();
    assert.equal(Number(await readBack(made.fan)), 0.75, 'the slider sends (value - min) / (max - min)');
    await until(`return document.querySelector(arguments[0]).value === '75'`, 5000, 'the field shows 75', fanField);
    // the step button of the setpoint: 21.5 + 0.5
    await click('.zm-values-popup .zm-values-detail:nth-child(2) .zm-value-step', '+');
    assert.equal(Number(await readBack(made.setpoint)), 22, 'the setpoint steps by its step');
    s = await d.executeScript(POPUP);
    assert.deepEqual(s.rows.map((r) => r.shown), ['ON', '22 °C', 'Heat', '75', '23.1 °C']);
    await shot(d, 'live-values-details-changed.png');

    // Esc closes it and gives the focus back to the button
    await d.actions().sendKeys(Key.ESCAPE).perform();
    await until(`return !document.querySelector('.zm-values-popup')
      && document.activeElement === document.querySelector('#' + arguments[0] + ' .zm-values-more')`, 5000, 'Esc closes', made.clima);

    // irrigation: the zones in its popup; Add appends a zone, the server keeps the whole sequence
    await click(`#${made.garden} .zel-values .zm-values-more`);
    await until(`const p = document.querySelector('.zm-values-popup');
      return !!p && p.querySelectorAll('.zm-zone').length === 1`, 15000, 'the irrigation popup shows its zone');
    s = await d.executeScript(POPUP);
    assert.equal(s.title, 'E2E Garden');
    assert.deepEqual(s.rows.map((r) => r.kind), ['zones', 'toggle', 'toggle']);
    const zone = await d.executeScript(`const z = document.querySelector('.zm-values-popup .zm-zone');
      const sel = z.querySelector('.zm-zone-valve');
      return { valves: [...sel.options].map((o) => o.textContent), chosen: sel.selectedIndex,
        days: [...z.querySelectorAll('.zm-zone-day')].map((b) => b.classList.contains('zm-on')),
        duration: z.querySelector('.zm-zone-duration').value, enabled: z.querySelector('.zm-zone-enabled').checked };`);
    assert.deepEqual(zone, { valves: ['Lawn valve', 'Roses valve'], chosen: 1, days: [true, false, true, false, false, false, false],
      duration: '00:20:00', enabled: true });
    await click('.zm-values-popup .zm-zones-add', 'Add');
    const sequence = JSON.parse(await readBack(made.gardenUid));
    assert.deepEqual(sequence, [
      { zoneSelected: 1, maskDays: '5', enabled: 'True', duration: '00:20:00' },
      { zoneSelected: 1, maskDays: '127', enabled: 'True', duration: '00:10:00' },
    ]);
    await until(`return document.querySelectorAll('.zm-values-popup .zm-zone').length === 2`, 5000, 'two zones shown');
    s = await d.executeScript(POPUP);
    for (const r of s.rows) assert.ok(r.inside, `the control of ${r.label} fits the popup beside its label`);
    assert.ok(s.box.right <= s.box.width - 8 && s.box.bottom <= s.box.height - 8, `inside the window: ${JSON.stringify(s.box)}`);
    assert.ok(s.beside, 'grown by its zones, the popup still ends at its button and leaves it free');
    assert.doesNotMatch(s.text, /undefined/);
    await shot(d, 'live-values-irrigation.png');
  });

test('an RGB light row shows its colour and picks a new one; its popup shows the switch and the white and temperature sliders',
  { skip: missing }, async () => {
    const d = app.driver;
    const p = pointer(d);
    const click = async (sel, text) => p.click(await p.centre(sel, text));
    const made = await d.executeScript(`window.__answers = window.__answers || [];
      if (!window.__answered) { window.__answered = true;
        jQuery.subscribe(Topics.VIEW_COMPONENTS_LIVE_VALUE, (e, node, value) => __answers.push([String(node.data.UId), value])); }
      const add = (type, params) => {
        const n = application.addComponent(Object.assign({ type }, params));
        if (!n) throw new Error(type + ' not built');
        for (const [k, v] of Object.entries(params)) n.data.setParamVal(k, v);
        return n;
      };
      const power = add('switch', { name: 'Strip power' });
      const white = add('slider', { name: 'Strip white', min: 0, max: 100 });
      const temperature = add('slider', { name: 'Strip temperature', min: 2700, max: 6500 });
      const strip = add('rgb-light', { name: 'E2E Strip', 'gui/switch': String(power.data.UId), 'ghost/white': String(white.data.UId),
        'ghost/temperature': String(temperature.data.UId) });
      zelMainTrees.mounted().tree.update();
      const uid = (n) => String(n.data.UId);
      return { power: uid(power), white: uid(white), temperature: uid(temperature), strip: uid(strip), row: strip.data.id };`);
    server.send(`set ${made.strip} uint 255`);
    server.send(`set ${made.power} uint 0`);
    server.send(`set ${made.white} double 0.5`);
    server.send(`set ${made.temperature} double 0.25`);
    await new Promise((r) => setTimeout(r, 300));
    if (!(await d.executeScript('return LiveValues.connected() === true'))) {
      await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
    }
    // rows built while connected ask for their values
    await until(`const s = document.querySelector('#' + arguments[0] + ' .zel-values .zm-value-swatch');
      return !!s && s.getAttribute('data-color') === '#ff0000'`, 15000, 'the strip row shows red', made.row);

    await click(`#${made.row} .zel-values .zm-values-more`);
    await until(`const p = document.querySelector('.zm-values-popup');
      return !!p && [...p.querySelectorAll('.zm-values-detail')].filter((l) => l.classList.contains('zm-live')).length === 3`, 15000,
    'the popup shows the three linked values');
    const s = await d.executeScript(POPUP);
    assert.equal(s.title, 'E2E Strip');
    assert.deepEqual(s.rows.map((r) => [r.kind, r.shown]), [['toggle', 'OFF'], ['number', '50'], ['number', '3650']]);
    for (const r of s.rows) {
      assert.ok(r.label.trim() !== '' && !/undefined|gui\/|ghost\//.test(r.label), `a readable label: ${r.label}`);
      assert.ok(r.inside, `the control of ${r.label} fits the popup beside its label`);
    }
    assert.ok(s.beside, 'under or above its button, right-aligned with it');
    await shot(d, 'live-values-details-rgb.png');
    // the toggle in the popup switches the strip on
    await click('.zm-values-popup .zm-value-toggle');
    assert.equal(await readBack(made.power), '1');
    await until(`return document.querySelector('.zm-values-popup .zm-value-toggle').textContent === 'ON'`, 5000, 'the popup shows ON');
    await d.actions().sendKeys(Key.ESCAPE).perform();
    await until(`return !document.querySelector('.zm-values-popup')`, 5000, 'Esc closes');

    // the colour: the picker opens on the swatch; blue typed and chosen sends blue x 65536
    await click(`#${made.row} .zel-values .zm-value-swatch`);
    await until(`return [...document.querySelectorAll('.sp-container')].some((c) => !c.classList.contains('sp-hidden') && c.getClientRects().length)`,
      5000, 'the picker opens');
    // one swatch in the row; the picker opens at it
    const picker = () => d.executeScript(`const v = document.querySelector('#' + arguments[0] + ' .zel-values .zm-kind-color');
      const s = v.querySelector('.zm-value-swatch').getBoundingClientRect();
      const open = [...document.querySelectorAll('.sp-container')].find((x) => !x.classList.contains('sp-hidden'));
      const c = open ? open.getBoundingClientRect() : null;
      const rep = v.querySelector('.sp-replacer');
      return { atSwatch: !c || ((c.top >= s.bottom - 1 || c.bottom <= s.top + 1) && c.left <= s.right && c.right >= s.left),
        replacer: rep ? getComputedStyle(rep).opacity : null, oneSwatch: Math.abs(v.getBoundingClientRect().width - s.width) <= 1,
        buttons: open ? [open.querySelector('.sp-choose').textContent, open.querySelector('.sp-cancel').textContent] : null };`, made.row);
    assert.deepEqual(await picker(), { atSwatch: true, replacer: '0', oneSwatch: true, buttons: ['Apply', 'Cancel'] });
    await p.retype('.sp-container:not(.sp-hidden) .sp-input', '#0000ff');
    await d.actions().sendKeys(Key.TAB).perform();
    await shot(d, 'live-values-colour-picker.png');
    await click('.sp-container:not(.sp-hidden) .sp-choose');
    assert.equal(await readBack(made.strip), String(255 * 65536));
    await until(`return document.querySelector('#' + arguments[0] + ' .zel-values .zm-value-swatch').getAttribute('data-color') === '#0000ff'`,
      5000, 'the row shows blue', made.row);
    assert.deepEqual(await picker(), { atSwatch: true, replacer: '0', oneSwatch: true, buttons: null }, 'closed, the row keeps one swatch');
    await shot(d, 'live-values-colour-chosen.png');
  });

test('a shutter row marks the command the server holds, sends Down and shows its linked position', { skip: missing }, async () => {
  const d = app.driver;
  const p = pointer(d);
  const made = await d.executeScript(`const pos = application.addComponent({ type: 'slider', name: 'Blind position' });
    pos.data.setParamVal('min', 0); pos.data.setParamVal('max', 100);
    const blind = application.addComponent({ type: 'shutter', name: 'E2E Blind' });
    blind.data.setParamVal('ghost/percentage', String(pos.data.UId));
    zelMainTrees.mounted().tree.update();
    return { blind: String(blind.data.UId), pos: String(pos.data.UId), row: blind.data.id };`);
  server.send(`set ${made.blind} uint 3`);
  server.send(`set ${made.pos} double 0.3`);
  await new Promise((r) => setTimeout(r, 300));
  if (!(await d.executeScript('return LiveValues.connected() === true'))) {
    await connectServerWindow(d, { port: server.port, user: USER, password: PASSWORD });
  }
  const row = `return (() => { const r = document.getElementById(arguments[0]); if (!r) return null;
    return { buttons: [...r.querySelectorAll('.zel-values .zm-value-shutter')].map((b) => [b.textContent, b.title, b.classList.contains('zm-on')]),
      position: (r.querySelector('.zel-values .zm-value-number') || {}).value, more: !!r.querySelector('.zm-values-more') }; })()`;
  await until(`const r = (function () { ${row} }).apply(null, arguments);
    return !!r && r.buttons.some((b) => b[2]) && r.position === '30'`, 15000, 'the blind row shows its values', made.row);
  assert.deepEqual(await d.executeScript(row, made.row), {
    buttons: [['Up', 'Open', true], ['Stop', 'Stop', false], ['Down', 'Close', false]], position: '30', more: false,
  });
  await p.click(await p.centre(`#${made.row} .zel-values .zm-value-shutter`, 'Down'));
  assert.equal(await readBack(made.blind), '1');
  await until(`const r = (function () { ${row} }).apply(null, arguments);
    return r.buttons[2][2] && !r.buttons[0][2]`, 5000, 'Down is marked', made.row);
  await shot(d, 'live-values-shutter.png');
});

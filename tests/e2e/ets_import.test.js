'use strict';
// The ETS import wizard in the real program: Tools > Import > "Ets project" opens the wizard, an ETS
// archive zipped by the test is read through the host's archive reader, and the components appear;
// a second run reads the remembered file and duplicates nothing.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { Key } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');
const { etsEntries, zipped, deflatedZip } = require('../page/ets/helpers');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';

const PROJECT = {
  name: 'Casa Rossi',
  ranges: [
    { name: 'Luci', start: 2048, end: 4095, items: [{ name: 'Cucina', start: 2048, end: 2303, addresses: [
      { n: 1, address: 2049, name: 'Luce cucina', dpt: 'DPST-1-1' },
      { n: 2, address: 2050, name: 'Dimmer <b>tavolo</b>', dpt: 'DPST-5-1' },
      { n: 3, address: 2051, name: 'Temperatura cucina', dpt: 'DPST-9-1' }] }] },
    { name: 'Tapparelle', start: 4096, end: 6143, items: [{ name: 'Piano terra', start: 4096, end: 4351, addresses: [
      { n: 10, address: 4097, name: 'Tapparella sala up/down', dpt: 'DPST-1-8' },
      { n: 11, address: 4098, name: 'Tapparella sala stop', dpt: 'DPST-1-7' }] }] },
  ],
};

async function openWizard(driver, centre, click) {
  await click(await centre('#menu .mm-top > .mm-label', 'Tools'));
  await click(await centre('#menu .mm-open li', 'Import'));
  await click(await centre('#menu .mm-open li li', 'Ets project'));
  await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-title").text() !== ""'), 15000, 'the wizard opens');
}

const title = (driver) => driver.executeScript('return jQuery(".ets-wizard-root .ets-title").text()');

test('Tools > Import > Ets project: read a test-made archive, walk the steps, create; again without duplicates', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const archive = path.join(app.home.env.HOME, 'casa.knxproj');
    fs.writeFileSync(archive, (await zipped(etsEntries(PROJECT))).bytes);
    await driver.executeScript(`var file = arguments[0];
      QT.getOpenFileName = function () { return Promise.resolve(file); };`, archive);
    const { centre, click } = pointer(driver);
    await openWizard(driver, centre, click);
    assert.equal(await title(driver), 'Select the ets project file to import');
    assert.equal(await driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window-content").data("kendoWindow").options.title'), 'Import ETS project Wizard');
    await click(await centre('.ets-wizard-root .ets-load-project', 'Load ets project'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").length === 1'), 15000, 'the project is read');
    assert.equal(await driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").text()'), 'Project Name: Casa Rossi');
    assert.match(await driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window").find(".k-window-title").text()'),
      /Import ETS project Wizard - Casa Rossi/);
    await shot(driver, 'ets-wizard-1-project.png');

    await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    assert.equal(await title(driver), 'Rules');
    await shot(driver, 'ets-wizard-2-rules.png');
    // a rules window shows above the wizard
    await click(await centre('.ets-wizard-root .ets-rule-edit[data-list="shutter_text"]', 'Edit'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-rules-dialog").is(":visible")'), 5000, 'the rules window opens');
    assert.equal(await driver.executeScript(`var i = document.querySelector('.ets-rules-dialog .ets-part-word'), r = i.getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === i;`), true, 'the rules window shows above the wizard');
    await shot(driver, 'ets-wizard-2-rules-window.png');
    await click(await centre('.ui-dialog .ui-dialog-buttonpane button', 'Close'));
    await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    assert.equal(await title(driver), 'Complete import');
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .jstree-anchor").length === 4'), 10000, 'the group tree shows');
    await shot(driver, 'ets-wizard-3-complete.png');
    // the manage step: the device grid of the first range
    await click(await centre('.ets-wizard-root .ets-next', 'Advanced mode'));
    for (let i = 0; i < 3; i++) await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    assert.equal(await title(driver), 'Manage project');
    // the device grid (w2ui): names as text; the fb address of the first row typed in its cell
    const rows = () => driver.executeScript(`return [...document.querySelectorAll('#grid_etsDevices_records tr.w2ui-record')]
      .map(function (tr) { return [0, 1, 2, 4].map(function (c) { return tr.querySelector('td[col="' + c + '"]').textContent; }); });`);
    await driver.wait(async () => (await rows()).length === 3, 10000, 'the device grid shows');
    assert.deepEqual((await rows()).map((r) => r[0]), ['Luce cucina', 'Dimmer <b>tavolo</b>', 'Temperatura cucina']);
    assert.equal(await driver.executeScript('return document.querySelectorAll(".ets-grid b").length'), 0, 'names enter as text');
    await click(await centre('#grid_etsDevices_records tr[index="0"] td[col="2"]'), true);
    await driver.wait(() => driver.executeScript('return document.activeElement && document.activeElement.matches("#grid_etsDevices_records .w2ui-editable input")'), 5000, 'the fb editor opens');
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys('1/0/9x').perform();
    assert.equal(await driver.executeScript('return document.activeElement.classList.contains("ets-invalid")'), true, 'no address: marked');
    await driver.actions().sendKeys(Key.BACK_SPACE).perform();
    assert.equal(await driver.executeScript('return document.activeElement.classList.contains("ets-invalid")'), false);
    // a click beside the grid ends the edit (Enter would open the next row's editor)
    await click(await centre('.ets-wizard-root .ets-title', 'Manage project'));
    await driver.wait(async () => (await rows())[0][2] === '1/0/9', 5000, 'the fb address typed');
    await shot(driver, 'ets-wizard-7-manage.png');
    await click(await centre('.ets-wizard-root .ets-next', 'Create'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window").is(":visible") === false'), 20000, 'the wizard closes');
    const made = () => driver.executeScript(`return zelManager.getComponentsByType('switch,slider,info,shutter')
      .map(function (n) { return n.data.getType() + ' ' + n.data.getParamVal('name') + ' ' + (n.data.getParamVal('knx/id') || n.data.getParamVal('knx/id-move')); }).sort();`);
    const want = ['info Temperatura cucina P-0123-0_GA-3', 'shutter Tapparella sala P-0123-0_GA-10', 'slider Dimmer <b>tavolo</b> P-0123-0_GA-2',
      'switch Luce cucina P-0123-0_GA-1'];
    assert.deepEqual(await made(), want);
    assert.equal(await driver.executeScript(`return zelManager.getComponentsByType('switch').filter(function (n) {
      return n.data.getParamVal('name') === 'Luce cucina'; })[0].data.getParamVal('knx/feedback-address')`), '1/0/9', 'the fb typed in the grid');
    await click(await centre('#mycomponents .zm-tree-expand'));
    await centre('#componentscontainer .zm-row', 'Dimmer <b>tavolo</b>');
    await shot(driver, 'ets-import-tree.png');

    // again: the remembered archive is read at once
    await openWizard(driver, centre, click);
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").length === 1'), 15000, 'the remembered project is read');
    await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    await click(await centre('.ets-wizard-root .ets-next', 'Next'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .jstree-anchor").length === 4'), 10000);
    await click(await centre('.ets-wizard-root .ets-create-project', 'Create project'));
    await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window").is(":visible") === false'), 20000, 'the wizard closes');
    assert.deepEqual(await made(), want, 'no duplicates');
  } finally {
    await app.stop();
  }
});

// Archives past the host's limits, made here: each is refused before anything is inflated, and the wizard says
// which limit, with the most the program reads; a good archive reads after them.
test('Ets project past the archive limits: the wizard says which limit, and reads a good archive after', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const mib = 1 << 20;
    const zeros = (n) => ({ deflated: zlib.deflateRawSync(Buffer.alloc(n)), size: n, crc: zlib.crc32(Buffer.alloc(n)) });
    const part = zeros(52 * mib);  // five of them: each below the entry limit, together past the total
    const pad = {};
    for (let i = 0; i < 50000; i++) pad[`P-0123/pad/${i}.txt`] = '';
    const cases = [
      { file: 'many.knxproj', entries: { ...etsEntries(PROJECT), ...pad },
        alert: 'The project file holds more than 50000 entries, more than the program reads.' },
      { file: 'bomb.knxproj', entries: { ...etsEntries(PROJECT), 'P-0123/0.xml': zeros(65 * mib) },
        alert: 'A part of the project file expands to more than 64 MiB, more than the program reads.' },
      { file: 'parts.knxproj', entries: { ...etsEntries(PROJECT), ...Object.fromEntries([1, 2, 3, 4, 5].map((i) => [`P-0123/b${i}.bin`, part])) },
        alert: 'The project file expands to more than 256 MiB, more than the program reads.' },
      { file: 'casa.knxproj', entries: etsEntries(PROJECT) },
    ];
    const { centre, click } = pointer(driver);
    await openWizard(driver, centre, click);
    const alertOpen = 'return !!jQuery("#alert").dialog("instance") && jQuery("#alert").dialog("isOpen") === true';
    for (const c of cases) {
      const archive = path.join(app.home.env.HOME, c.file);
      fs.writeFileSync(archive, deflatedZip(c.entries));
      assert.ok(fs.statSync(archive).size < 8 * mib, c.file);
      await driver.executeScript(`var file = arguments[0];
        QT.getOpenFileName = function () { return Promise.resolve(file); };`, archive);
      await click(await centre('.ets-wizard-root .ets-load-project', 'Load ets project'));
      if (!c.alert) {
        await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").length === 1'), 15000, 'the project is read');
        assert.equal(await driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").text()'), 'Project Name: Casa Rossi');
        break;
      }
      await driver.wait(() => driver.executeScript(alertOpen), 15000, c.file);
      assert.equal(await driver.executeScript('return jQuery("#alert .zm-alert-message").text()'), c.alert, c.file);
      if (c.file === 'bomb.knxproj') await shot(driver, 'ets-wizard-limit.png');
      await driver.actions().sendKeys(Key.ENTER).perform();
      await driver.wait(async () => !(await driver.executeScript(alertOpen)), 5000);
      assert.equal(await driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").length'), 0, c.file);
    }
    // The host's warnings name the limits; nothing was inflated to find them.
    assert.match(app.log(), /ETS archive .*many\.knxproj refused: 50\d{3} entries, more than 50000/);
    assert.match(app.log(), /ETS archive .*parts\.knxproj refused: it expands to more than 256 MiB/);
  } finally {
    await app.stop();
  }
});

const CLIMA = {
  pid: 'P-0888', name: 'Casa Verdi',
  ranges: [{ name: 'Clima', start: 2048, end: 4095, items: [{ name: 'Piano terra', start: 2048, end: 2303, addresses: [
    { n: 1, address: 2049, name: 'Sala power', dpt: 'DPST-1-1' },
    { n: 2, address: 2050, name: 'Sala power state', dpt: 'DPST-1-1' },
    { n: 3, address: 2051, name: 'Sala setpoint heating', dpt: 'DPST-9-1' },
    { n: 4, address: 2052, name: 'Sala temperature heating', dpt: 'DPST-9-1' },
    { n: 5, address: 2053, name: 'Sala setpoint cooling', dpt: 'DPST-9-1' },
    { n: 6, address: 2054, name: 'Sala temperature cooling', dpt: 'DPST-9-1' },
    { n: 7, address: 2055, name: 'Sala humidity' }] }] }],
};
const CLIMA_RULES = { version: '1.1', feedback_text: [], clima_thermostat_text: [{ Command: 'power', Feedback: 'power state',
  HeatingTemperatureSetpointCommand: 'setpoint heating', HeatingTemperatureInfoFeedback: 'temperature heating',
  CoolingTemperatureSetpointCommand: 'setpoint cooling', CoolingTemperatureInfoFeedback: 'temperature cooling',
  HumiditySensorFeedback: 'humidity' }] };

test('Ets project with the project\'s clima thermostat rules: the Clima Thermostat group is made and linked; again in place', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const archive = path.join(app.home.env.HOME, 'verdi.knxproj');
    fs.writeFileSync(archive, (await zipped(etsEntries(CLIMA))).bytes);
    await driver.executeScript(`var file = arguments[0];
      QT.getOpenFileName = function () { return Promise.resolve(file); };
      zelManager.Rules = zelManager.Rules || {}; zelManager.Rules.ets = arguments[1];`, archive, CLIMA_RULES);
    const { centre, click } = pointer(driver);
    const run = async (load) => {
      await openWizard(driver, centre, click);
      if (load) await click(await centre('.ets-wizard-root .ets-load-project', 'Load ets project'));
      await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .ets-project-name").length === 1'), 15000, 'the project is read');
      await click(await centre('.ets-wizard-root .ets-next', 'Next'));
      await click(await centre('.ets-wizard-root .ets-next', 'Next'));
      assert.equal(await title(driver), 'Complete import');
      await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root .jstree-anchor").length > 0'), 10000, 'the group tree shows');
      await click(await centre('.ets-wizard-root .ets-create-project', 'Create project'));
      await driver.wait(() => driver.executeScript('return jQuery(".ets-wizard-root").closest(".k-window").is(":visible") === false'), 20000, 'the wizard closes');
    };
    await run(true);
    const state = () => driver.executeScript(`
      var t = zelManager.getComponentsByType('clima-thermostat-v2');
      var out = { count: t.length, links: {}, parts: [] };
      if (!t.length) return out;
      var c = t[0].data, gw = c.getParamVal('gateway');
      out.gateway = String(gw && gw.data ? gw.data.UId : gw);
      out.holder = t[0].tParent.data.getParamVal('name');
      ['gui/power', 'gui/temperature-setpoint-heating', 'gui/temperature-sensor-heating', 'gui/temperature-setpoint-cooling',
        'gui/temperature-sensor-cooling', 'gui/humidity-sensor'].forEach(function (k) {
        var n = zelManager.getComponentByUid(c.getParamVal(k));
        out.links[k] = n ? n.tParent.data.getParamVal('name') + ' / ' + n.data.getParamVal('name') : null;
      });
      t[0].tParent.walk(function (n) { if (n.data && n.data.UId !== undefined) out.parts.push(String(n.data.UId)); });
      return out;`);
    const first = await state();
    assert.equal(first.count, 1);
    assert.equal(first.gateway, 'zel-gui');
    assert.equal(first.holder, 'Clima Thermostat');
    assert.deepEqual(first.links, {
      'gui/power': 'Subcomponents / Sala Power',
      'gui/temperature-setpoint-heating': 'Temperature Heating / Sala Heating Temperature Setpoint',
      'gui/temperature-sensor-heating': 'Temperature Heating / Sala Heating Temperature Info',
      'gui/temperature-setpoint-cooling': 'Temperature Cooling / Sala Cooling Temperature Setpoint',
      'gui/temperature-sensor-cooling': 'Temperature Cooling / Sala Cooling Temperature Info',
      'gui/humidity-sensor': 'Humidity / Sala Humidity Sensor',
    });
    await click(await centre('#mycomponents .zm-tree-expand'));
    await centre('#componentscontainer .zm-row', 'Sala Cooling Temperature Info');
    await shot(driver, 'ets-import-clima-tree.png');
    // the thermostat's panel shows its linked parts
    await driver.executeScript("application.selectComponent(zelManager.getComponentsByType('clima-thermostat-v2')[0]);");
    await driver.wait(() => driver.executeScript(`var p = document.querySelector('#componentproperties');
      return !!p && !!p.querySelector('.zm-typekit') && p.textContent.indexOf('Power') >= 0;`), 10000, 'the thermostat panel shows');
    const shown = await driver.executeScript(`return ['gui/power', 'gui/temperature-setpoint-cooling'].map(function (k) {
      var e = document.querySelector('#componentproperties [zel-manager-id="' + k + '"]');
      if (!e) return null;
      var s = e.tagName === 'SELECT' ? e : e.querySelector('select, input');
      if (s && s.tagName === 'SELECT') return s.options[s.selectedIndex] ? s.options[s.selectedIndex].textContent : '';
      return s ? s.value : e.textContent; });`);
    await shot(driver, 'ets-import-clima-panel.png');
    assert.equal((await state()).gateway, 'zel-gui', 'showing the panel leaves the thermostat on its gateway');
    assert.ok(/Sala Power/.test(String(shown[0])), `power link shown: ${shown[0]}`);
    assert.ok(/Sala Cooling Temperature Setpoint/.test(String(shown[1])), `cooling setpoint link shown: ${shown[1]}`);

    await run(false);
    const second = await state();
    assert.deepEqual(second, first, 'the same components, updated in place');
  } finally {
    await app.stop();
  }
});

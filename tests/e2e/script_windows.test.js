'use strict';
// The windows of the Tools menu's scripts and converters in the real program, one after the other:
// "By-Me to Knx", "Import modbus from CSV", the RS485/KNX converter (w2ui grids) and the public MQTT
// topics (a jsTree).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Key, Button } = require('selenium-webdriver');
const { startApp, program, shot, mainWindowReady, pointer } = require('./harness');

const missing = !fs.existsSync(program) && 'build/halvec-manager is not built';
const CSV = 'modbus;switch;Plant/Pumps;Pump 1;1;3;100;1;-1;0;word;0;1;1;0;;;1;6;100;1;-1;0;word;0;1;1\r\n' +
  'modbus;info;Plant/Sensors;Flow;2;4;200;2;-1;0;float32;0;100;0.1;2;%.2f;;0;0;0;0;0;0;int16;0;0;1\r\n';

test('Tools menu: By-Me to Knx, Modbus CSV, RS485/KNX converter and MQTT topics windows', { skip: missing }, async () => {
  const app = await startApp({ env: { ZEL_MULTI_INSTANCE: '1' } });
  try {
    const { driver } = app;
    await mainWindowReady(driver);
    const { centre, click } = pointer(driver);
    const menu = async (...path) => {
      await click(await centre('#menu .mm-top > .mm-label', path[0]));
      await click(await centre('#menu .mm-open li', path[1]));
      if (path[2]) await click(await centre('#menu .mm-open li li', path[2]));
    };
    const type = async (sel, text) => { await click(await centre(sel)); await driver.actions().sendKeys(text).perform(); };

    // By-Me to Knx converts while typing
    await menu('Tools', 'Scripts', 'By-Me to Knx');
    await type('#bk-group', '0801');
    await type('#bk-phys', '1203');
    await driver.wait(() => driver.executeScript('return jQuery("#bk-group-knx").val() === "1/0/1" && jQuery("#bk-phys-knx").val() === "1.2.3"'), 5000);
    await shot(driver, 'scripts-byme.png');
    await click(await centre('.importer-ok', 'Close'));

    // Modbus CSV: a gateway, the file, Create
    const file = path.join(app.home.env.HOME, 'modbus.csv');
    fs.writeFileSync(file, CSV);
    await driver.executeScript(`var f = arguments[0]; application.addGateway({ protocol: 'modbustcp', name: 'Plc' });
      QT.getOpenFileName = function () { return Promise.resolve(f); };`, file);
    await menu('Tools', 'Import', 'Import Modbus from CSV');
    await click(await centre('.modbus-csv .modbus-import', 'Import'));
    await driver.wait(() => driver.executeScript('return jQuery(".modbus-csv .modbus-file").text() === arguments[0]', file), 10000);
    await click(await centre('.modbus-csv .modbus-create', 'Create'));
    await driver.wait(() => driver.executeScript('return jQuery(".modbus-csv .modbus-status").text() === "Created: 2"'), 10000);
    await shot(driver, 'scripts-modbus-csv.png');
    const made = await driver.executeScript(`return zelManager.getComponentsByType('switch,info').filter(function (n) {
      return n.data.getParamVal('modbustcp/read-register-start') === 100 || n.data.getParamVal('modbustcp/read-register-start') === 200; })
      .map(function (n) { return n.data.getParamVal('name'); }).sort()`);
    assert.deepEqual(made, ['Flow', 'Pump 1']);
    await driver.executeScript('jQuery(".modbus-csv").closest(".k-window-content").data("kendoWindow").close()');

    // RS485 / KNX converter (w2ui grids): rows added and typed in place, searched, a text with markup
    // shown as text, two selected rows removed, the rules stored when the window closes
    await menu('Tools', 'Import', 'RS485 / KNX converter');
    const grid = (n) => `#grid_knxRs485_${n === 0 ? 'knxToRs485' : 'rs485ToKnx'}`;
    const cell = (n, row, col) => `${grid(n)}_records tr[index="${row}"] td[col="${col}"]`;
    const button = (n, id, text) => centre(`${grid(n)}_toolbar #tb_${grid(n).slice(6)}_toolbar_item_${id} .w2ui-button`, text);
    const keys = (...k) => driver.actions().sendKeys(...k).perform();
    const shown = (n) => driver.executeScript(`return [...document.querySelectorAll(arguments[0] + '_records tr.w2ui-record')]
      .map(function (tr) { return [0, 1, 2].map(function (c) { return tr.querySelector('td[col="' + c + '"]').textContent; }); });`, grid(n));
    for (let i = 0; i < 3; i++) await click(await button(0, 'kr-add', 'Add'));
    await driver.wait(async () => (await shown(0)).length === 3, 5000, 'three rows added');
    // a double click opens a cell's editor; Tab goes on to the next cell's, Enter to the next row's
    const editor = (n, col) => driver.wait(() => driver.executeScript(`var e = document.activeElement;
      return !!e && e.matches(arguments[0] + '_records .w2ui-editable .w2ui-input') && e.getAttribute('column') === arguments[1];`, grid(n), String(col)),
    5000, `the editor of column ${col} has the focus`);
    const edit = async (n, row, col) => { await click(await centre(cell(n, row, col)), true); await editor(n, col); };
    await edit(0, 0, 0);
    await keys('1/2/3', Key.TAB);
    await editor(0, 1);
    await keys(Key.TAB);
    await editor(0, 2);
    await keys('0x63,0x69', Key.ENTER);
    await edit(0, 1, 0);
    await keys('1/2/4', Key.ENTER);
    await edit(0, 2, 0);
    await keys('1/2/5', Key.ENTER);
    await click(await centre('.knx-rs485 .kr-title', 'KNX to RS485'));
    await driver.wait(async () => JSON.stringify(await shown(0)) === JSON.stringify([['1/2/3', '', '0x63,0x69'], ['1/2/4', '', ''], ['1/2/5', '', '']]),
      5000, 'the three rows typed');
    await click(await button(1, 'kr-add', 'Add'));
    await edit(1, 0, 0);
    await keys('<b>0x10</b>', Key.TAB);
    await editor(1, 1);
    await keys('2/0/1', Key.ENTER);
    await click(await centre('.knx-rs485 .kr-title', 'RS485 to KNX'));
    await driver.wait(async () => JSON.stringify(await shown(1)) === JSON.stringify([['<b>0x10</b>', '2/0/1', '']]), 5000, 'the markup row typed');
    assert.equal(await driver.executeScript('return document.querySelectorAll(".knx-rs485 .kr-grid b").length'), 0, 'markup typed shows as text');
    // search
    await click(await centre('.knx-rs485 .kr-search[data-table="0"]'));
    await keys('1/2/4');
    await driver.wait(async () => (await shown(0)).length === 1, 5000, 'the search leaves one row');
    await shot(driver, 'scripts-knx-rs485-search.png');
    await keys(Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE);
    await driver.wait(async () => (await shown(0)).length === 3, 5000, 'an empty search shows every row');
    // two rows ticked in the select column and removed together
    await click(await centre(`${grid(0)}_frecords tr[index="1"] td.w2ui-col-select`));
    await click(await centre(`${grid(0)}_frecords tr[index="2"] td.w2ui-col-select`));
    await shot(driver, 'scripts-knx-rs485.png');
    await click(await button(0, 'kr-remove', 'Remove'));
    await driver.wait(async () => JSON.stringify(await shown(0)) === JSON.stringify([['1/2/3', '', '0x63,0x69']]), 5000, 'both ticked rows removed');
    // the window made wider by its corner: the grids follow
    const widths = () => driver.executeScript(`return [...document.querySelectorAll('.knx-rs485 .kr-grid')]
      .map(function (g) { return [g.clientWidth, g.querySelector('.w2ui-grid-box').offsetWidth]; });`);
    const before = await widths();
    const corner = await centre('.k-window .k-resize-se');
    await driver.actions().move({ x: corner.x, y: corner.y, origin: 'viewport' }).press().move({ x: corner.x + 120, y: corner.y + 40, origin: 'viewport' })
      .release().perform();
    await driver.wait(async () => (await widths()).every(([box, grid]) => box > before[0][0] + 60 && Math.abs(box - grid) <= 2), 5000, 'the grids fill the wider window');
    await driver.executeScript('jQuery(".knx-rs485").closest(".k-window-content").data("kendoWindow").close()');
    const rules = JSON.parse(await driver.executeScript('return JSON.stringify(zelManager.Rules.knx_rs485)'));
    assert.deepEqual(rules.knxToRs485, [{ knxData: { type: 'Response', groupAddress: '1/2/3', bytes: '' }, rs485Data: { bytes: '0x63,0x69' } }]);
    assert.deepEqual(rules.rs485ToKnx, [{ knxData: { type: 'Write', groupAddress: '2/0/1', bytes: '' }, rs485Data: { bytes: '<b>0x10</b>' } }]);
    assert.deepEqual(await driver.executeScript('return Object.keys(w2ui).filter(function (k) { return /^knxRs485/.test(k); })'), [], 'the grids go with the window');

    // MQTT topics (jsTree): the selected group added, a topic shown, renamed with F2 in the Edit window,
    // removed and grouped from the context menu, stored on close
    await driver.executeScript(`var g = zelManager.getComponentsByType('group').filter(function (n) { return n.data.getParamVal('name') === 'Plant'; })[0];
      application.selectComponent(g);`);
    await menu('Tools', 'Export', 'Export MQTT 2');
    await click(await centre('.mqtt-topics .mq-tab-configuration', 'Configuration'));
    await type('.mqtt-topics .mq-format', 'halvec/%PREFIX%/%COMPONENT%/%ACTION%');
    await click(await centre('.mqtt-topics .mq-tab-components', 'Components'));
    await click(await centre('.mqtt-topics .mq-add', 'Add components'));
    const topic = (text) => driver.wait(() => driver.executeScript('return jQuery(".mq-topic-text").text() === arguments[0]', text), 5000, `topic ${text}`);
    const anchors = () => driver.executeScript('return jQuery(".mqtt-topics .jstree-anchor").map(function () { return this.textContent; }).get()');
    await click(await centre('.mqtt-topics .jstree-anchor', 'Pump 1'));
    await topic('halvec/%PREFIX%/Plant.Pumps.Pump 1/%ACTION%');
    await keys(Key.F2);
    await driver.wait(() => driver.executeScript('return jQuery(".mq-edit").is(":visible") && jQuery(".mq-edit").dialog("option", "title") === "Edit"'), 5000, 'the Edit window opens');
    assert.equal(await driver.executeScript(`var i = document.querySelector('.mq-edit-text'), r = i.getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2) === i;`), true, 'the Edit window shows above the window');
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys('Pump <b>A</b>').perform();
    await shot(driver, 'scripts-mqtt-topics-edit.png');
    await keys(Key.ENTER);
    await topic('halvec/%PREFIX%/Plant.Pumps.Pump <b>A</b>/%ACTION%');
    assert.equal(await driver.executeScript('return document.querySelectorAll(".mqtt-topics .jstree-anchor b").length'), 0, 'the new text shows as text');
    // the right button pressed on an entry and let go beside the tree: the driver's context click ends in
    // a left click, which closes jsTree's menu at once
    const menuOf = async (text, entry, picture) => {
      const at = await centre('.mqtt-topics .jstree-anchor', text);
      const away = await centre('.mqtt-topics .mq-topic');
      await driver.actions().move({ x: at.x, y: at.y, origin: 'viewport' }).press(Button.RIGHT)
        .move({ x: away.x, y: away.y + 60, origin: 'viewport' }).release(Button.RIGHT).perform();
      const at2 = await centre('.vakata-context a', entry);
      if (picture) await shot(driver, picture);
      await click(at2);
    };
    await menuOf('Flow', 'Remove');
    await menuOf('Pumps', 'Add group', 'scripts-mqtt-topics-menu.png');
    await driver.wait(async () => JSON.stringify(await anchors()) === JSON.stringify(['Plant', 'Pumps', 'Pump <b>A</b>', 'New group', 'Sensors']), 5000, 'Flow removed, a group added');
    await click(await centre('.mqtt-topics .jstree-anchor', 'Pump <b>A</b>'));
    await topic('halvec/%PREFIX%/Plant.Pumps.Pump <b>A</b>/%ACTION%');
    await shot(driver, 'scripts-mqtt-topics.png');
    await driver.executeScript('jQuery(".mqtt-topics").closest(".k-window-content").data("kendoWindow").close()');
    const topics = JSON.parse(await driver.executeScript('return JSON.stringify(zelManager.MQTT_Topics.toJSON())'));
    assert.equal(topics.format, 'halvec/%PREFIX%/%COMPONENT%/%ACTION%');
    assert.equal(topics.tree[0].items[0].text, 'Plant');
    const pumps = topics.tree[0].items[0].items[0];
    assert.deepEqual([pumps.text, pumps.items.map((i) => i.text)], ['Pumps', ['Pump <b>A</b>', 'New group']]);
    assert.equal(pumps.items[0].topic, 'halvec/%PREFIX%/Plant.Pumps.Pump <b>A</b>/%ACTION%');
    assert.deepEqual(topics.tree[0].items[0].items[1].items, [], 'Flow removed');
  } finally {
    await app.stop();
  }
});

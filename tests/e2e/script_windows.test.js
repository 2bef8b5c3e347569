'use strict';
// The windows of the Tools menu's scripts and converters in the real program, one after the other:
// "By-Me to Knx", "Import modbus from CSV", the RS485/KNX converter and the public MQTT topics.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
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

    // RS485 / KNX converter: a row added and typed, stored when the window closes
    await menu('Tools', 'Import', 'RS485 / KNX converter');
    await click(await centre('.knx-rs485 .kr-table[data-table="0"] .kr-add', 'Add'));
    await type('.knx-rs485 .kr-table[data-table="0"] .kr-cell[data-col="0"]', '1/2/3');
    await type('.knx-rs485 .kr-table[data-table="0"] .kr-cell[data-col="2"]', '0x63,0x69');
    await click(await centre('.knx-rs485 .kr-title', 'KNX to RS485'));
    await shot(driver, 'scripts-knx-rs485.png');
    await driver.executeScript('jQuery(".knx-rs485").closest(".k-window-content").data("kendoWindow").close()');
    const rules = await driver.executeScript('return JSON.stringify(zelManager.Rules.knx_rs485)');
    assert.deepEqual(JSON.parse(rules).knxToRs485, [{ knxData: { type: 'Response', groupAddress: '1/2/3', bytes: '' }, rs485Data: { bytes: '0x63,0x69' } }]);

    // MQTT topics: the selected group added, a topic shown, stored on close
    await driver.executeScript(`var g = zelManager.getComponentsByType('group').filter(function (n) { return n.data.getParamVal('name') === 'Plant'; })[0];
      application.selectComponent(g);`);
    await menu('Tools', 'Export', 'Export MQTT 2');
    await click(await centre('.mqtt-topics .mq-tab-configuration', 'Configuration'));
    await type('.mqtt-topics .mq-format', 'halvec/%PREFIX%/%COMPONENT%/%ACTION%');
    await click(await centre('.mqtt-topics .mq-tab-components', 'Components'));
    await click(await centre('.mqtt-topics .mq-add', 'Add components'));
    await click(await centre('.mqtt-topics .mq-item', 'Pump 1'));
    await driver.wait(() => driver.executeScript('return jQuery(".mq-topic-text").text() === "halvec/%PREFIX%/Plant.Pumps.Pump 1/%ACTION%"'), 5000);
    await shot(driver, 'scripts-mqtt-topics.png');
    await driver.executeScript('jQuery(".mqtt-topics").closest(".k-window-content").data("kendoWindow").close()');
    const topics = JSON.parse(await driver.executeScript('return JSON.stringify(zelManager.MQTT_Topics.toJSON())'));
    assert.equal(topics.format, 'halvec/%PREFIX%/%COMPONENT%/%ACTION%');
    assert.equal(topics.tree[0].items[0].text, 'Plant');
  } finally {
    await app.stop();
  }
});

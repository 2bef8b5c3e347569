'use strict';
// The converter's operations that component types call back into, on records made in the test.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { load, plain } = require('../model/harness');

const ctx = load();
vm.runInContext(fs.readFileSync(path.join(__dirname, '../../../dist/js/Presenter/UiToPemu.js'), 'utf8'), ctx);
const config = JSON.parse(fs.readFileSync(path.join(__dirname, '../../../dist/info/pemu.json'), 'utf8'));

function converter(records, appIcons = ['lighting-01']) {
  const byUid = {};
  for (const r of records) byUid[String(r.UId)] = r;
  ctx.__args = { byUid: plainIn(byUid), config: plainIn(config), appIcons };
  return vm.runInContext(`new UiToPemu(__args.byUid, {}, { configuration: __args.config,
    isAppIcon: function (id) { return __args.appIcons.indexOf(id) >= 0; }, log: function () {} })`, ctx);
}
const plainIn = (v) => vm.runInContext('(' + JSON.stringify(v) + ')', ctx);
const icon = (fields) => plainIn(Object.assign({ position: { x: -300, y: -102 }, size: { w: 50, h: 51 }, setSize: { w: 500, h: 510 } }, fields));

test('icon sources and sprite ids', () => {
  const c = converter([]);
  const cases = [
    { name: 'the default sheet', icon: { iconsPanId: 'ZELIcons' }, source: 'icons/zel-icons.png', sprite: 'icons/zel-icons.png_x-300_y-102.png' },
    { name: 'the second sheet', icon: { iconsPanId: 'ZELIcons 2' }, source: 'icons/ZELIcons2.png' },
    { name: 'a named sheet by its srcId', icon: { iconsPanId: 'Tecno', srcId: 'Tecno' }, source: 'icons/Tecnospa.png' },
    { name: 'the set id when iconsPanId is missing', icon: { srcId: 'Audio' }, source: 'icons/audio.png' },
    { name: 'a custom sheet with its extension', icon: { iconsPanId: 'my-set.jpg' }, source: 'icons/my-set.jpg' },
    { name: 'an animated image under the icons folder', icon: { iconsPanId: 'icons/spinner.gif' }, source: 'icons/icons/spinner.gif' },
    { name: 'an app icon', icon: { iconsPanId: 'lighting-01' }, source: 'icons/lighting-01' },
    { name: 'an app icon as a drawing', icon: { iconsPanId: 'assets/pemu/lighting-01.svg' }, source: 'icons/lighting-01' },
    { name: 'no source', icon: { iconsPanId: '', srcId: '' }, source: undefined, sprite: undefined },
  ];
  for (const t of cases) {
    const i = icon(t.icon);
    assert.equal(c.zelIconSourceToPemuAssetSource(i), t.source, t.name);
    if ('sprite' in t) assert.equal(c.getSpriteIconId(i), t.sprite, t.name);
  }
});

test('assets by kind of source', () => {
  const c = converter([]);
  const cases = [
    { source: 'icons/lighting-01', want: { id: 'lighting-01', md5: 'lighting-01', type: 'svg', config: { width: 100, height: 100 } } },
    { source: 'icons/icons/spinner.gif', want: { id: 'icons/spinner.gif', md5: 'icons/spinner.gif', type: 'gif', config: { width: 100, height: 100 } } },
    { source: 'icons/zel-icons.png', want: { id: 'icons/zel-icons.png_x-200_y-408.png', md5: 'icons/zel-icons.png_x-200_y-408.png', type: 'sprite-icon',
      config: { spriteId: 'icons/zel-icons.png', spriteX: 200, spriteY: 408, width: 100, height: 100 } } },
  ];
  for (const t of cases) assert.deepEqual(plain(c.generatePemuAssetIcon(t.source, -200, -408, 100, 100)), t.want, t.source);
  const icons = plain(c.generatePemuWidgetIcons(plainIn([null, { iconsPanId: 'ZELIcons', position: { x: -200, y: -408 }, size: { w: 1, h: 1 }, setSize: { w: 1000, h: 2040 } }])));
  assert.deepEqual(Object.keys(icons), ['1', 'DEFAULT'], 'a missing entry is skipped, the first valid one is the default');
  assert.equal(icons['1'].id, 'icons/zel-icons.png_x-200_y-408.png', 'cells of the default sheet are 100 x 102');
  assert.deepEqual(plain(c.uiAssets)['icons/zel-icons.png_x-200_y-408.png'].config, { spriteId: 'icons/zel-icons.png', spriteX: 200, spriteY: 408, width: 100, height: 102 });
  assert.deepEqual(plain(c.uiAssets)['icons/zel-icons.png'].config, { width: 1000, height: 2040 });
});

test('nodes of components named by parameters and lists', () => {
  const recs = [
    { UId: 11, type: 'switch', name: 'Lamp', usertitle: 'Desk lamp', pemuComponentId: 'C11', tags: 'Light', icons: [{ iconsPanId: 'ZELIcons', status: 1, position: { x: 0, y: 0 } }] },
    { UId: 12, type: 'info', name: 'Temp', pemuComponentId: 'C12' },
    { UId: 13, type: 'info', name: 'No id' },
  ];
  const c = converter(recs);
  const holder = plainIn({ 'gui/a': '11', 'gui/none': 'None', 'gui/empty': '', 'gui/gone': '99' });
  const cases = [
    ['a named component', () => c.zelComponentToPemuJsonFromParamVal(holder, 'gui/a').id, 'C11'],
    ['"None" names none', () => plain(c.zelComponentToPemuJsonFromParamVal(holder, 'gui/none')), {}],
    ['empty names none', () => plain(c.zelComponentToPemuJsonFromParamVal(holder, 'gui/empty')), {}],
    ['an unknown component', () => plain(c.zelComponentToPemuJsonFromParamVal(holder, 'gui/gone')), {}],
    ['not added to the list unless asked', () => Object.keys(c.widgets).includes('C11'), false],
    ['the node id when appended', () => c.zelComponentToPemuWidgetFromParamVal(12), 'C12'],
    ['the app id alone', () => c.zelComponentToPemuWidgetFromParamVal(11, false), 'C11'],
    ['none for a component without app id', () => c.zelComponentToPemuWidgetFromParamVal(13), null],
    ['a list as JSON text', () => plain(c.zelComponentListToPemuFromParamVal('[{"UId":11},{"UId":13},{"UId":12}]')), ['C11', 'C12']],
    ['a list of records', () => plain(c.zelComponentListToPemuFromParamVal(plainIn([{ UId: 12 }]), false)), ['C12']],
    ['an unreadable list', () => plain(c.zelComponentListToPemuFromParamVal('[oops')), []],
    ['label from the user title, status of the first icon', () => {
      const n = plain(c.widgets.C11);
      return [n.config.label, n.config.defaultIconStatus, n.widgetConfig, n.size.fullWidth, n.config.tags];
    }, ['Desk lamp', 1, { renderId: 'SwitchWidget', mode: 'classic' }, true, ['Light']]],
    ['tags of a record', () => plain(c.componentTags(plainIn({ tags: ' a || b |' }))), ['a', 'b']],
    ['no tags', () => plain(c.componentTags(undefined)), []],
  ];
  for (const [name, run, want] of cases) assert.deepEqual(run(), want, name);
});

test('languages of an interface: the titles language first, then as met', () => {
  const c = converter([]);
  const ui = plainIn([
    { titles: { 'it-IT': 'Casa', 'de-DE': ' ' } },
    { titles: {}, maps: [{ titles: { 'fr-FR': 'Plan' }, components: [{ titles: { 'it-IT': 'x', 'es-ES': 'y' } }] }] },
  ]);
  const cases = [
    [{ titlesLocale: 'en-US', locale: 'it-IT' }, ['en-US', 'it-IT', 'fr-FR', 'es-ES']],
    [{ locale: 'fr-FR' }, ['fr-FR', 'it-IT', 'es-ES']],
    [{}, ['en-GB', 'it-IT', 'fr-FR', 'es-ES']],
  ];
  for (const [user, want] of cases) assert.deepEqual(plain(c.extractLocales(ui, plainIn(user))), want, JSON.stringify(user));
});

test('a widget without id is an error', () => {
  const c = converter([]);
  assert.throws(() => c.generatePemuWidget('', undefined, {}), /Missing id!/);
});

test('function grid members: tagged or typed records once each, in uid order, the managed rule kept', () => {
  const records = [
    { UId: 'b', type: 'dimmer', tags: 'Light' },
    { UId: '10', type: 'dimmer', tags: 'Light|Light' },
    { UId: '9', type: 'switch', tags: ' Light ' },
    { UId: 'a', type: 'dimmer' },
    { UId: '2', type: 'switch', tags: 'Socket' },
    { UId: '3', type: 'sharing_interface', 'gui/managers': '[]' },
    { UId: '4', type: 'sharing_interface', 'gui/managers': '["u7"]' },
    { UId: '5', type: 'sharing_interface', 'gui/managers': '["u8"]' },
    { UId: '6', type: 'sharing_interface', 'gui/managers': 'not json' },
    { UId: '7', type: 'switch', tags: 'Home Sharing' },
  ];
  const c = converter(records);
  c.user = plainIn({ pemuUserId: 'u7' });
  const ids = (spec) => plain(c.members(ctx.UiToPemu.FUNCTION_GRIDS[spec])).map((r) => r.UId);
  for (const [grid, want] of [
    ['lighting', ['9', '10', 'a', 'b']],
    ['sockets', ['2']],
    ['sharing-interfaces', ['3', '4', '7']],
    ['irrigation', []],
  ]) assert.deepEqual(ids(grid), want, grid);
  // inside a conversion the same answers come from the index read once
  c.converting = true;
  assert.deepEqual(ids('lighting'), ['9', '10', 'a', 'b']);
  assert.deepEqual(ids('sharing-interfaces'), ['3', '4', '7']);
});

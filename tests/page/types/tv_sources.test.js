'use strict';
// The source lists of the television panels in the presenter page with the real model, TypeKit and
// properties panel: sources linked by the television wiring show by the linked component's name, rows
// typed by hand stay editable, and editing keeps the links and their UUID twin.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST, load } = require('../harness');
const { generatedTypeFiles } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const SKIN = fs.readFileSync(path.join(DIST, 'skins', 'Skin_halvec.json'), 'utf8');

async function tvPage() {
  const { files } = await generatedTypeFiles();
  const p = await panelsPage({ files });
  p.w.__skinText = SKIN;
  p.w.eval(`
    zelManager.skin = JSON.parse(window.__skinText);
    TypeKit.install({ read: function (p) { return QT.readFile(p); }, translate: function (t) { return _D(t); },
      model: function () { return window.zelManager; }, panels: function () { return window.componentPanels; },
      desk: function () { return window.zelDesk; } });
  `);
  load(p.w, 'parsers/tv/TvWiring.js');
  const root = p.model.getComponentsRoot();
  const add = (params) => p.app.addComponent(params, root);
  const $ = (sel) => p.w.$('#componentproperties').find(sel);
  const list = (uid) => Array.from($(`.zm-tk-rows-row[zel-manager-id="${uid}"] .zm-tk-rows-item`).map((i, r) => {
    const $r = p.w.$(r);
    const link = $r.find('.zm-tk-rows-link');
    return [link.length ? `link:${link.text()}${link.hasClass('zm-tk-rows-missing') ? ' (missing)' : ''}` : $r.find('.zm-tk-rows-cell').map((j, c) => c.value).get().join('|')];
  }).get());
  return Object.assign(p, { add, $, list });
}

for (const type of ['tvlg', 'tvsony', 'tvapple', 'tvsamsung']) {
  test(`${type}: linked sources show by name; hand rows stay; editing keeps the links and the twin`, async () => {
    const p = await tvPage();
    const main = p.add({ type, name: 'Lounge TV' });
    const hdmi = p.add({ type: 'scenario', name: 'HDMI <1>', 'ghost/userdata': JSON.stringify({ type: 'source' }) });
    const app = p.add({ type: 'scenario', name: 'Video app', 'ghost/userdata': JSON.stringify({ type: 'app' }) });
    p.w.TvWiring.sources([hdmi, app], main);
    // a row typed by hand in an older project, after the link
    const inputs = JSON.parse(main.data.getParamVal('gui/inputSources'));
    inputs.push({ name: 'Antenna', id: 'TV' });
    main.data.setParamVal('gui/inputSources', JSON.stringify(inputs));
    p.panels.component(main);
    assert.deepEqual(p.list('gui/inputSources'), ['link:HDMI <1>', 'Antenna|TV']);
    assert.deepEqual(p.list('gui/appSources'), ['link:Video app']);
    assert.equal(p.$('.zm-tk-rows-link b').length, 0, 'a name is text');

    // a change to the hand row keeps the link in front of it, and the twin names the linked UUID
    const cell = p.$('.zm-tk-rows-item[data-index="1"] [data-key="name"]');
    cell.val('Aerial');
    cell[0].dispatchEvent(new p.w.Event('change', { bubbles: true }));
    assert.deepEqual(JSON.parse(main.data.getParamVal('gui/inputSources')), [{ UId: String(hdmi.data.UId) }, { name: 'Aerial', id: 'TV' }]);
    assert.deepEqual(JSON.parse(main.data.getParamVal('gui/inputSources_uuid')), [hdmi.data.UUID]);
    // moved and removed: the twin follows
    p.$('.zm-tk-rows-row[zel-manager-id="gui/inputSources"] .zm-tk-rows-item[data-index="1"] .zm-tk-rows-up').trigger('click');
    assert.deepEqual(p.list('gui/inputSources'), ['Aerial|TV', 'link:HDMI <1>']);
    p.$('.zm-tk-rows-row[zel-manager-id="gui/appSources"] .zm-tk-rows-remove').trigger('click');
    assert.deepEqual([main.data.getParamVal('gui/appSources'), main.data.getParamVal('gui/appSources_uuid')], ['[]', '[]']);

    // a linked component that is gone shows as missing
    p.app.removeComponent(hdmi);
    p.panels.component(main);
    assert.deepEqual(p.list('gui/inputSources'), ['Aerial|TV', 'link:Missing component (missing)']);
  });
}

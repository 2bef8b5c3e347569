'use strict';
// A small project for the app-UI export: components of the catalogue and a few kept verbatim, a classic
// user and a map user, every id fixed so the documents repeat from run to run.
const sheet = (x, y, extra = {}) => Object.assign({
  iconsPanId: 'ZELIcons', srcId: 'ZELIcons', position: { x, y }, size: { h: 102, w: 100 }, setSize: { h: 2040, w: 1000 },
  status: 0, enableColors: false, color: { R: 255, G: 255, B: 255 }, scaleFactor: 1,
}, extra);

const USER_A = '01KCKQ0Z5ZUSERADMIN000000A';
const USER_M = '01KCKQ0Z5ZUSERMAP00000000M';

function comp(UId, type, name, extra = {}) {
  return Object.assign({
    UId, type, name, UUID: `00000000-0000-4000-8000-0000000000${UId}`, pemuComponentId: `C${UId}`, gateway: 'zel-ghost',
    icons: [sheet(-200, -408)], tags: '',
  }, extra);
}

const components = [
  comp(11, 'switch', 'Ceiling', { tags: 'Light| Main ', icons: [sheet(-800, -1122), sheet(-900, -1122, { status: 1, enableColors: true, color: { R: 250, G: 200, B: 10 } })] }),
  comp(12, 'dimmer', 'Dimmer'),
  comp(13, 'label', 'Kitchen'),
  comp(14, 'scenario', 'Evening', { tags: 'Scenarios' }),
  comp(15, 'sharing_interface', 'Share', { 'gui/managers': '' }),
  comp(16, 'trigger', 'Door trigger', { 'gui/users': JSON.stringify([USER_A]) }),
  comp(17, 'sip-client', 'Intercom', { 'gui/users': JSON.stringify([USER_A]) }),
  comp(18, 'sip-group', 'All phones', { 'gui/users': JSON.stringify([USER_A, USER_M]) }),
  (() => { const c = comp(19, 'future-type', 'No app id'); delete c.pemuComponentId; return c; })(),
  comp(20, 'maptemplate', 'Floor plan'),
  comp(21, 'shutter', 'Blind', { tags: 'Motorizations' }),
  comp(22, 'thermostat', 'Thermo'),
  comp(23, 'info', 'Temperature'),
  comp(24, 'remoteScenario', 'Remote'),
  comp(25, 'energy_overview', 'Energy', { tags: 'Energy|Schedule State' }),
  comp(26, 'sip-client', 'Guest phone', { 'gui/users': 'not json' }),
];

const el = (UId, parentUid, UILevel, name, pemuWidgetId, extra = {}) => Object.assign({
  UId, parentUid, UILevel, guiUUID: `g-${UId}`, pemuWidgetId, maps: [], name, icon: sheet(-100, -204), hidden: false,
  hideIconComponent: 'never', hideIconComponentValue: '1', disableIconComponent: 'never', disableIconComponentValue: '1',
  blinkIconComponent: 'never', blinkIconComponentValue: '1', accesspassword: '',
}, extra);

const classicUI = [
  el(1, undefined, 'level-11', 'Home', 'W1', { titles: { 'it-IT': 'Casa', 'de-DE': '' } }),
  el(2, 1, 'level-12', 'Living', 'W2'),
  el(4, 2, 'level-13', 'Ceiling', 'W4', { referenceUId: 11, hideIconComponent: 'always', hideIconComponentValue: '1', icon: sheet(-800, -1122) }),
  el(5, 2, 'level-13', 'Evening', 'W5', { referenceUId: 14, disableIconComponent: '19', blinkIconComponent: '12', blinkIconComponentValue: '0',
    hideIconComponent: '22', hideIconComponentValue: 'on' }),
  el(3, 1, 'level-12', 'Kitchen', 'W3', { accesspassword: 'a b&c', titles: { 'fr-FR': 'Cuisine' } }),
  el(6, 3, 'level-13', 'Energy', 'W6', { referenceUId: 25, pemuData: JSON.stringify({ compact: true }), groupChildrenByType: true }),
  el(7, undefined, 'level-11', 'Rooms', 'W7', { gridColumns: '3', gridStyle: 'cards' }),
  el(8, 7, 'level-13', 'Blind', 'W8', { referenceUId: 21 }),
  el(9, 7, 'level-13', 'Thermo', 'W9', { referenceUId: 22, pemuData: '{not json' }),
  el(10, 7, 'level-13', 'Door', 'W10', { referenceUId: 16, hideIconComponent: 'always', hideIconComponentValue: '' }),
  el(11, 7, 'level-13', 'Share', 'W11', { referenceUId: 15 }),
];

const mc = (name, reference, pemuWidgetId, extra = {}) => Object.assign({
  name, titles: {}, hidden: false, scaleFactor: 1, scaleFactorWidth: 1, scaleFactorHeight: 1, bold: false,
  viewmode: 0, detailViewmode: 0, icons: [sheet(-200, -408)], iconChanged: true, textalign: 0, position: { x: 0, y: 0 },
  reference, uiReadOnly: false, hideIconComponent: 'never', hideIconComponentValue: '1', disableIconComponent: 'never',
  disableIconComponentValue: '1', blinkIconComponent: 'never', blinkIconComponentValue: '1', uiDisableCircle: false,
  colorIconBackground: true, pemuWidgetId,
}, extra);

const page = (name, pemuWidgetId, components, extra = {}) => Object.assign({
  name, titles: {}, background: '', color: { R: 10, G: 20, B: 30 }, trasparent: true, imageVisible: true, gesturable: true,
  depthLevel: 'max', icon: sheet(-600, -1428), defaulttab: false, accesspassword: '', userlevel: '', pemuWidgetId, components,
}, extra);

const mapUI = [
  el(1, undefined, 'level-11', 'Ground', 'M0', { maps: [
    page('Plan', 'M1', [
      mc('Kitchen', 13, 'P1', { position: { x: 10.7, y: 20.2 }, textalign: 1, bold: true, titles: { 'es-ES': 'Cocina' } }),
      mc('Ceiling', 11, 'P2', { position: { x: -5, y: 300 }, scaleFactor: 0.5, viewmode: 7, detailViewmode: 1, uiDisableCircle: true,
        colorIconBackground: false, icons: [sheet(-800, -1122, { enableColors: true, color: { R: 1, G: 2, B: 3 }, transparent: true })] }),
      mc('Temperature', 23, 'P3', { scaleFactorWidth: 2, backgroundColor: '#112233' }),
      mc('Floor plan', 20, 'P4', { icons: [], scaleFactorHeight: 0, scaleFactor: 'x' }),
    ]),
    page('Garden', 'M2', [mc('Intercom', 17, 'P5')], { trasparent: false, color: { R: 1, G: 2, B: 3, A: 0.5 }, defaulttab: true,
      background: '../project/assets/img/backgrounds/garden.png', gesturable: false }),
    page('Cellar', 'M3', [], { background: '../project/assets/img/../../../../etc/shadow.png' }),
  ] }),
  el(2, undefined, 'level-11', 'Upstairs', 'M9', { maps: [page('Attic', 'M4', [], { background: '../project/assets/img/backgrounds/gone.png' })] }),
];

const user = (name, id, style, ui, extra = {}) => Object.assign({
  name, id, password: '', userInterfaceStyle: style, UI: ui, enablePemu: true, deviceType: 'phone', locale: 'en-GB',
  canvas: { w: 1024, h: 768 }, pemuUiId: `UI-${name}`, pemuUserId: style === 'map' ? USER_M : USER_A, userlevel: '',
  pemuGridConfigs: JSON.stringify({ lighting: { config: { label: 'Lights' } }, ambients: { gridConfig: { columns: 3 } } }),
}, extra);

function project() {
  return {
    Application: { version: '7.4.2', date: '2026-01-02T03:04:05.000Z', pemuProjectId: '01KCKQ0Z5ZPROJECT000000000' },
    Gateways: [],
    Components: components,
    Users: [
      user('admin', 'user_1', 'classic', classicUI),
      user('planner', 'user_2', 'map', mapUI, { canvas: { w: '1280', h: 'tall' }, pemuGridConfigs: '{broken' }),
    ],
  };
}

module.exports = { project, sheet, USER_A, USER_M };

#!/usr/bin/env node
// Derives dist/declarations/requiredFields.json from the types' own fields and the gateway defaults:
//   node scripts/required-fields.mjs [--check]
// - every component drop-down of a type is one of its reference keys (`links`, repaired "" -> "None");
// - the references a type cannot work without are "link" rules with the drop-down's types, and the
//   component lists it cannot work without "links" rules;
// - number fields with a lower bound are "integer" rules with their `min` ("number" where a fraction is
//   meaningful), address fields are "host", "url" or "mac" by what they hold, required texts "value";
// - gateways: the ports, intervals and timeouts of their areas (integer defaults of components/gateway/init.js),
//   their texts the server needs and the switches it reads as booleans.
// The choices below (which references and texts a type needs) were reviewed by hand; everything else follows
// from the descriptions. --check compares the result with the file instead of writing it.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const DIST = path.join(ROOT, 'dist');
const OUT = path.join(DIST, 'declarations', 'requiredFields.json');

// ---- the types' fields, expanded by the page's own TypeKit --------------------------------------

function loadTypeKit() {
  const ctx = { console };
  vm.createContext(ctx);
  vm.runInContext(fs.readFileSync(path.join(DIST, 'js/classes/TypeKit.js'), 'utf8') + '\nthis.TypeKit = TypeKit;', ctx);
  ctx.TypeKit.install({ read: (p) => { try { return fs.readFileSync(path.join(DIST, p), 'utf8'); } catch { return ''; } },
    translate: (t) => t, log: () => {} });
  return ctx.TypeKit;
}

// [{id, protocol (null for the common blocks), field}] of every described type, in file order.
export function typeFields() {
  const tk = loadTypeKit();
  const dir = path.join(DIST, 'declarations', 'types');
  const out = [];
  for (const name of fs.readdirSync(dir).sort()) {
    if (!name.endsWith('.json') || name === 'sections.json') continue;
    const fam = name.slice(0, -5);
    for (const id of Object.keys(tk.family(fam))) {
      const sections = tk.sections(fam, id);
      const inSection = new Set(sections.flatMap((s) => s.fields));
      for (const f of tk.fields(fam, id)) if (!inSection.has(f)) out.push({ id, protocol: null, field: f });
      for (const s of sections) for (const f of s.fields) if (typeof f.uid === 'string' && f.uid) out.push({ id, protocol: s.protocol, field: f });
    }
  }
  return out;
}

// {area: [[key, default]]} of the gateway record, read from the gateway's init script.
export function gatewayAreas() {
  const text = fs.readFileSync(path.join(DIST, 'components/gateway/init.js'), 'utf8');
  const start = text.indexOf('var AREAS = [');
  const end = text.indexOf('];', start);
  const areas = vm.runInNewContext('(' + text.slice(start + 'var AREAS = '.length, end + 1) + ')', { ZelIds: { uuid4: () => '' } });
  return Object.fromEntries(areas.map(([a, kv]) => [a, kv]));
}

// ---- the reviewed choices -----------------------------------------------------------------------

// References a type cannot work without ("link"); `optional` ones must be valid when set.
const LINKS = { access_control_dealer: ['gui/mainreader'], access_control_guest: ['gui/dealer'],
  doorbell: ['gui/actuator'], access_control_gate: ['gui/actuator'], access_control_user: ['gui/enable'],
  clima_daikin: ['gui/onoff', 'gui/setpoint', 'gui/temperature', 'gui/mode'], surpluscontrol: ['gui/power', 'gui/load'], powercontrol: ['gui/power'],
  powercontrol_item: ['gui/load'], chart: ['gui/recorder'],
  'MQTT/Publish': ['gui/broker'], 'MQTT/Subscribe': ['gui/broker'], loadcontrol: ['gui/power'], dimmer: ['gui/switch', 'gui/slider'],
  'white-light': ['gui/switch'], 'rgb-light': ['gui/switch'],
  'timed-thermostat': ['gui/temperature', 'gui/setpoint', 'gui/actuator'], clima: ['gui/temperature', 'gui/thermostat', 'gui/mode', 'gui/fanspeed'],
  'virtual-thermostat': ['gui/temperature', 'gui/setpoint', 'gui/valve'], timereditor: ['gui/timer'],
  pid: ['gui/setpoint', 'gui/feedback', 'gui/destination'], range: ['gui/component'],
  trigger: ['gui/target'], calculator: ['gui/result', 'gui/varA'], counter: ['gui/componentToCount'],
  ifthen: ['gui/ifcomponent1', 'gui/thencomponent'],
  hysteresis: ['logic/value', 'logic/output'], statuschecker: ['gui/component'],
  email: ['gui/account', 'gui/component'], log: ['gui/account', 'gui/component'], sms: ['gui/to', 'gui/component'],
  voicecall: ['gui/sendTo', 'gui/component'], telegram: ['gui/component'], notification: ['gui/component'], upnp_command: ['gui/component'], timer: ['ghost/component'], alarmSensor: ['gui/state'], alarmIntrusion: ['gui/armed'],
};
const OPTIONAL_LINKS = { 'rgb-light': ['ghost/white'], 'sip-client': ['gui/camera', 'gui/incoming'],
  irrigation: ['gui/pump', 'gui/rain'], alarmSensor: ['gui/siren', 'gui/reset'], alarmIntrusion: ['gui/siren'],
  doorbell: ['gui/camera', 'gui/scenario'], range: ['gui/scenariobelow', 'gui/scenarioabove', 'gui/scenarioinside'],
  counter: ['gui/numberCounter'], statuschecker: ['gui/status', 'gui/trigger'] };
// references whose absence the server reports but runs without
const LINK_WARNINGS = new Set(['email gui/component', 'sms gui/component', 'telegram gui/component']);
// rules that apply only when another parameter is set
const WHEN = { 'irrigation gui/dischargetime': { 'gui/dischargevalue': '*' } };
// labels other than the field's
const LABEL = { 'irrigation gui/valveComponents': 'Valves', 'irrigation gui/dischargetime': 'Discharge time' };
// a reference that is only needed when another parameter is set
const LINK_WHEN = { notification: { 'gui/component': { 'gui/componentEnabled': ['true', true] } } };

// Component lists a type cannot work without ("links"); those marked are warnings.
const LISTS = {
  access_control_checkin: ['gui/readers'], access_control_gate: ['gui/readers'], access_control_zone: ['gui/gates'],
  powercontrol: ['gui/items'], recorder: ['gui/componentstorecord'], 'recorder-external': ['gui/componentstorecord'],
  'recorder-cloud': ['gui/componentstorecord'], report: ['gui/componentsToReport'], loadcontrol: ['gui/loads'],
  linker: ['gui/linkedcomponents'], repeater: ['gui/linkedcomponents'], gridScenarioGroup: ['gui/scenarios'],
  'sip-group': ['gui/clients'], irrigation: ['gui/valveComponents'], remotecontrol: ['gui/rc_components'],
  alarmSensor: ['gui/sensors'], alarmIntrusion: ['gui/sensors'],
};
const LIST_WARNINGS = new Set(['irrigation gui/valveComponents', 'remotecontrol gui/rc_components',
  'alarmSensor gui/sensors', 'alarmIntrusion gui/sensors']);

// Number fields whose value may hold a fraction ("number"); the other numbers with a lower bound are "integer".
const NUMBERS = {
  slider: ['min', 'max'], thermostat: ['min', 'max'], 'timed-thermostat': ['gui/hysteresis'],
  bargraph: ['gui/min', 'gui/max'], range: ['gui/min', 'gui/max'], hysteresis: ['logic/upper', 'logic/lower'],
  weatherstation: ['gui/latitude', 'gui/longitude'],
};
// Integer fields without a lower bound in their description that the server still needs whole.
const INTEGERS = { emailaccount: [['gui/Port', 1]], loadcontrol: [['gui/maxpower', 0], ['gui/offdelay', 0], ['gui/ondelay', 0]],
  surpluscontrol: [['gui/onlevel', 0], ['gui/offlevel', 0]], thermostat: [['gui/decimals', 0]], calculator: [['gui/decimals', 0]],
  recorder: [['gui/every', 1]], 'recorder-external': [['gui/every', 1]], 'recorder-cloud': [['gui/every', 1]] };
// Integer fields with a lower bound that are left to the server's defaults.
const NOT_INTEGERS = new Set(['irrigation gui/humiditylimit', 'clima-thermostat-v2 gui/fanstages', 'goto gui/time', 'chart_realtime gui/range',
  'AreaLightController gui/level1', 'AreaLightController gui/level2', 'AreaLightController gui/levelnight',
  'ipcameraevents gui/snapshots', 'ipcameraevents gui/interval', 'room_booking gui/minutesbefore', 'room_booking gui/minutesafter',
  'javascript gui/interval', 'web gui/reload', 'dynamicwebpage gui/reload', 'navigationpad gui/repeat', 'prev-next gui/step',
  'orshade gui/address', 'ibeacon gui/major', 'ibeacon gui/minor', 'rako-room gui/channel', 'maptemplate gui/width',
  'maptemplate gui/height', 'image gui/width', 'olimpia_splendid gui/modbusid', 'realtimechart gui/range',
  'ARTECO/raffrescatore gui/modbusid', 'eventlist gui/interval', 'rako-room gui/room', 'pinpad gui/pinlength',
  'light_sensors gui/duration', 'light_sensors gui/tempduration', 'bathroom gui/startdelay', 'bathroom gui/runtime',
  'wellness gui/workingtime', 'wellness gui/cleaningtime', 'image gui/height', 'simple_shape gui/width', 'simple_shape gui/height']);

// Addresses by what they hold.
const HOSTS = { ping: ['gui/ip'], emailaccount: ['gui/SMTP'], 'sip-client': ['gui/server'], inim: ['gui/ip'],
  satelIntegra: ['gui/ip'], blustream: ['gui/ip'], climaintesiswifi: ['gui/ip'], clima_daikin: ['gui/ip'],
  clima_halvec_wifi_ac_mitsubishi: ['gui/ip'], es_room_rcu: ['gui/ip'], broadlink: ['gui/ip'] };
const URLS = { 'recorder-cloud': ['gui/servicesUrl'], ipcameraimage: ['gui/imagepath'], tesla: ['gui/url'] };
const MACS = { wakeonlan: ['gui/mac'], broadlink: ['gui/mac'] };

// Texts the server needs ("value"); an entry [key, extra] adds conditions.
const VALUES = {
  access_control_user: ['gui/username'], venba_device: ['gui/serialport', 'gui/modbusid', 'gui/baudrate'],
  tesla: ['gui/token', 'gui/vin'], 'MQTT/Broker': ['gui/address', 'gui/clientid'], report: ['gui/template'],
  calculator: ['gui/formula'], emailaccount: ['gui/Username', 'gui/Password'], telegram: ['gui/token', 'gui/destination_id'],
  log: ['gui/file'], mediacontroller: ['gui/udndevice'], upnp_command: ['gui/udndevice', 'gui/service', 'gui/action'],
  web: ['gui/url'], huelight: ['gui/uuid'], googlecalendar: ['gui/calendarId', 'gui/apikey'], timer: ['cron/start'],
  'sip-client': ['gui/user', 'gui/password'], ubibot: ['gui/account_key', 'gui/channelid'], inim: ['gui/apikey'],
  aibox: ['gui/ip', 'gui/user', 'gui/password'], openai: ['gui/openai-api-key'], satelIntegra: ['gui/usercode'],
};
// Lists of rows that must not be empty ("list").
const ROW_LISTS = { combo: [['values', 'Values, descriptions and Hide in app']], scenario: [['gui/actions']],
  smart_scenario: [['gui/actions']], timer: [['cron/dates']] };

// Rules of types that keep a folder of their own (their init script creates the keys).
const HAND = {
  ipcamera: [{ key: 'video/stream-url', label: 'Stream URL', protocols: ['video'] }],
  knxDatapoint: [
    { key: 'knx3/dpt', label: 'DPT', protocols: ['knx3'] },
    { key: 'knx3/write-address', kind: 'knx', label: 'Write address', protocols: ['knx3'] },
    { key: 'knx3/feedback-address', kind: 'knx', optional: true, level: 'warning', label: 'Feedback address', protocols: ['knx3'] },
  ],
};
const HAND_LINKS = { knxDatapoint: ['knx3/params-group'] };

// Gateways: protocol -> the integer keys of its area (port and timings), with their smallest value.
const GATEWAY_INTEGERS = {
  bticino: { port: 1, readinterval: 0 }, bticino2: { port: 1, readinterval: 0 }, 
  corvanenubrafree: { port: 1, readinterval: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, retrytimes: 0, waitsuccess: 0, checksumversion: 0, removeecho: 0 },
  tcp: { port: 1, connection_timeout: 0, timeout: 0 }, http: { port: 1, timeout: 0, request: 0 }, http2: { port: 1, timeout: 0, request: 0 },
  enocean: { port: 0, readinterval: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, waitsuccess: 0 }, zwave: { waitfailed: 0, waitsuccess: 0 },
  modbustcp: { port: 1, connection_timeout: 0, readinterval: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, waitsuccess: 0, bytesorder: 0 },
  modbustcp2: { port: 1, connection_timeout: 0, readinterval: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, waitsuccess: 0, bytesorder: 0 },
  modbusrtutcp: { connection_timeout: 0, readinterval: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, waitsuccess: 0, serial_speed: 1, serial_bits: 5,
    bytesorder: 0, serial_parity: 0, serial_stop_bits: 0, serial_flow_control: 0, removeecho: 0 },
  modbusrtu2: { connection_timeout: 0, readinterval: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, waitsuccess: 0, serial_speed: 1, serial_bits: 5,
    bytesorder: 0, serial_parity: 0, serial_stop_bits: 0, serial_flow_control: 0, removeecho: 0 },
  elmo: { port: 1, uid: 0, readinterval: 0, connection_timeout: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, retryiffail: 0, waitsuccess: 0 },
  smartintego: { port: 1, timeout: 0, retrytimes: 0, id: 0 }, syncmaster: { port: 1, deviceID: 0, device_end_ID: 0, readinterval: 0, timeout: 0 },
  halvecsimpleserial: { port: 0, readinterval: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, retryiffail: 0, waitsuccess: 0 },
  halvecudp: { port: 1, readinterval: 0, timeout: 0, waitfailed: 0, retryiffail: 0 },
  only: { connection_timeout: 0, readinterval: 0, timeout: 0, timeoutcrcerror: 0, waitfailed: 0, retrytimes: 0, waitsuccess: 0, serial_speed: 1, serial_bits: 5,
    serial_parity: 0, serial_stop_bits: 0, serial_flow_control: 0 },
  'mqtt-broker': { port: 1, keep_alive: 0, qos: 0 }, satel: { port: 1, connection_timeout: 0, timeoutcrcerror: 0, timeout: 0, readinterval: 0, waitfailed: 0, waitsuccess: 0, retrytimes: 0 },
  lutronra2s: { port: 1, readinterval: 0 },
};
// area of a protocol's own parameters where it differs from the id
const AREA = { bticino2: 'bticino', http2: 'http', modbustcp2: 'modbustcp', modbusrtu2: 'modbusrtutcp', zwave: 'zwave' };
// port rules that only apply for one device type
const GATEWAY_WHEN = {
  modbusrtutcp: [{ key: 'modbusrtutcp/port', kind: 'integer', min: 1, label: 'Port', when: { 'modbusrtutcp/devicetype': 'TCP' } },
    { key: 'modbusrtutcp/address_TCP', label: 'Address', when: { 'modbusrtutcp/devicetype': 'TCP' } },
    { key: 'modbusrtutcp/address_SERIAL', label: 'Serial device', when: { 'modbusrtutcp/devicetype': 'SERIAL' } }],
  modbusrtu2: [{ key: 'modbusrtutcp/port', kind: 'integer', min: 1, label: 'Port', when: { 'modbusrtutcp/devicetype': 'TCP' } },
    { key: 'modbusrtutcp/address_TCP', label: 'Address', when: { 'modbusrtutcp/devicetype': 'TCP' } },
    { key: 'modbusrtutcp/address_SERIAL', label: 'Serial device', when: { 'modbusrtutcp/devicetype': 'SERIAL' } }],
  only: [{ key: 'only/port', kind: 'integer', min: 1, label: 'Port', when: { 'only/devicetype': 'TCP' } },
    { key: 'only/address_TCP', label: 'Address', when: { 'only/devicetype': 'TCP' } },
    { key: 'only/address_SERIAL', label: 'Serial device', when: { 'only/devicetype': 'SERIAL' } }],
};
// gateway texts the server needs, and the switches it reads as booleans
const GATEWAY_VALUES = {
  enocean: ['address'], zwave: ['address'], halvecsimpleserial: ['address'], influxdb: ['db'], influxdb2: ['db', 'token', 'organization'],
  snmp: ['ip'], 'mqtt-broker': ['client_id', 'address'], modbustcp: ['address'], modbustcp2: ['address'], bticino: ['address'],
  bticino2: ['address'], corvanenubrafree: ['address'], tcp: ['address'], http: ['address'], http2: ['address'], elmo: ['address'],
  smartintego: ['address', 'white-list-file'], syncmaster: ['address'], halvecudp: ['address'], satel: ['address', 'user_code'],
  lutronra2s: ['address'],
};
const GATEWAY_LABELS = { ip: 'IP address', db: 'Database', apikey: 'API key', client_id: 'Client id', address: 'Address' };
const GATEWAY_BOOLS = {
  http: ['authenticate'], 'mqtt-broker': ['use_user_and_password'], elmo: ['authentication'], satel: ['has_code_prefix'],
  smartintego: ['use_ac'], modbustcp: ['plc'], modbustcp2: ['plc'], modbusrtutcp: ['asciitransform', 'plc'], modbusrtu2: ['asciitransform', 'plc'],
};

// ---- building -----------------------------------------------------------------------------------

const LABELS = { readinterval: 'Read interval', timeout: 'Timeout', connection_timeout: 'Connection timeout',
  timeoutcrcerror: 'CRC error timeout', waitfailed: 'Wait after a failure', waitsuccess: 'Wait after a success', port: 'Port',
  retrytimes: 'Retries', retryiffail: 'Retries', serial_speed: 'Baud rate', serial_bits: 'Bits', keep_alive: 'Keep alive',
  qos: 'QoS', uid: 'Unit address', id: 'Id', deviceID: 'Device id', device_end_ID: 'Last device id', 'device-gid': 'Device group id',
  authenticate: 'Authentication', use_user_and_password: 'Use user and password', authentication: 'Authentication',
  has_code_prefix: 'Code prefix', use_ac: 'Access control', request: 'Request', bytesorder: 'Bytes order',
  serial_parity: 'Parity', serial_stop_bits: 'Stop bits', serial_flow_control: 'Flow control', removeecho: 'Remove echo',
  checksumversion: 'Checksum version', plc: 'PLC', asciitransform: 'ASCII', 'white-list-file': 'White list file', user_code: 'User code', username: 'User name', token: 'Token', organization: 'Organization' };

const label = (f, tag) => String(LABEL[tag] || f.label || f.uid).replace(/:$/, '');

export function derive() {
  const fields = typeFields();
  const byType = new Map();
  for (const e of fields) { if (!byType.has(e.id)) byType.set(e.id, []); byType.get(e.id).push(e); }
  const find = (id, key) => (byType.get(id) || []).find((e) => e.field.uid === key);
  const need = (id, key, what) => {
    const e = find(id, key);
    if (!e) throw new Error(`${what}: ${id} has no field ${key}`);
    return e;
  };
  const types = { '*': [{ key: 'name', label: 'Name', level: 'warning' }] };
  const push = (id, rule) => { (types[id] = types[id] || []).push(rule); };
  const onProtocol = (e, rule) => (e.protocol ? Object.assign(rule, { protocols: [e.protocol] }) : rule);
  const links = {};
  for (const [id, list] of byType) {
    const keys = [...new Set(list.filter((e) => e.field.editor === 'componentsDropDownSelector').map((e) => e.field.uid))];
    if (keys.length) links[id] = keys;
    for (const e of list) {
      const f = e.field, key = f.uid, tag = `${id} ${key}`;
      if (f.editor === 'componentsDropDownSelector' && !e.protocol) {
        const opt = (OPTIONAL_LINKS[id] || []).includes(key);
        if ((LINKS[id] || []).includes(key) || opt) {
          const r = { key, kind: 'link' };
          if (opt) r.optional = true;
          if (f.type) r.linkTypes = String(f.type).split(',').map((s) => s.trim()).filter(Boolean);
          r.label = label(f, tag);
          if (LINK_WHEN[id] && LINK_WHEN[id][key]) r.when = LINK_WHEN[id][key];
          if (LINK_WARNINGS.has(tag)) r.level = 'warning';
          push(id, r);
        }
      } else if (f.editor === 'componentsList' && (LISTS[id] || []).includes(key)) {
        const r = { key, kind: 'links', label: label(f, tag) };
        if (LIST_WARNINGS.has(tag)) r.level = 'warning';
        push(id, onProtocol(e, r));
      } else if ((NUMBERS[id] || []).includes(key) && !e.protocol) {
        push(id, { key, kind: 'number', label: label(f, tag) });
      } else if (f.number && !e.protocol) {
        const extra = (INTEGERS[id] || []).find((x) => x[0] === key);
        if (extra) push(id, { key, kind: 'integer', min: extra[1], label: label(f, tag) });
        else if (f.min !== undefined && !NOT_INTEGERS.has(tag)) {
          const r = { key, kind: 'integer', min: f.min, label: label(f, tag) };
          if (WHEN[tag]) r.when = WHEN[tag];
          push(id, r);
        }
      } else if (!e.protocol && f.editor === 'paramInput') {
        if ((HOSTS[id] || []).includes(key)) push(id, { key, kind: 'host', label: label(f, tag) });
        else if ((URLS[id] || []).includes(key)) push(id, { key, kind: 'url', label: label(f, tag) });
        else if ((MACS[id] || []).includes(key)) push(id, { key, kind: 'mac', label: label(f, tag) });
        else if ((VALUES[id] || []).includes(key)) push(id, { key, label: label(f, tag) });
      }
    }
    for (const [key, text] of ROW_LISTS[id] || []) {
      const e = need(id, key, 'list');
      push(id, { key, kind: 'list', label: text || label(e.field) });
    }
  }
  // every choice must name a field of its type
  for (const [table, what] of [[LINKS, 'link'], [OPTIONAL_LINKS, 'link'], [LISTS, 'links'], [NUMBERS, 'number'], [HOSTS, 'host'],
    [URLS, 'url'], [MACS, 'mac'], [VALUES, 'value']]) {
    for (const [id, keys] of Object.entries(table)) for (const k of keys) need(id, k, what);
  }
  for (const [id, rules] of Object.entries(HAND)) for (const r of rules) push(id, r);
  for (const [id, keys] of Object.entries(HAND_LINKS)) links[id] = (links[id] || []).concat(keys);

  const areas = gatewayAreas();
  const gateways = { '*': [{ key: 'enabled', kind: 'bool', absentOk: true, label: 'Enabled' }] };
  const gpush = (p, r) => { (gateways[p] = gateways[p] || []).push(r); };
  const protocols = new Set([...Object.keys(GATEWAY_INTEGERS), ...Object.keys(GATEWAY_WHEN), ...Object.keys(GATEWAY_VALUES), ...Object.keys(GATEWAY_BOOLS)]);
  for (const p of protocols) {
    const area = AREA[p] || p;
    const defaults = areas[area];
    if (!defaults) throw new Error(`gateway ${p}: no area ${area}`);
    const has = (k) => defaults.some(([key]) => key === k);
    for (const k of GATEWAY_VALUES[p] || []) {
      if (!has(k)) throw new Error(`gateway ${p}: no ${area}/${k}`);
      gpush(p, { key: `${area}/${k}`, label: GATEWAY_LABELS[k] || LABELS[k] || k });
    }
    for (const [k, min] of Object.entries(GATEWAY_INTEGERS[p] || {})) {
      if (!has(k)) throw new Error(`gateway ${p}: no ${area}/${k}`);
      gpush(p, { key: `${area}/${k}`, kind: 'integer', min, label: LABELS[k] || k });
    }
    for (const k of GATEWAY_BOOLS[p] || []) {
      if (!has(k)) throw new Error(`gateway ${p}: no ${area}/${k}`);
      gpush(p, { key: `${area}/${k}`, kind: 'bool', label: LABELS[k] || k });
    }
    for (const r of GATEWAY_WHEN[p] || []) gpush(p, r);
  }
  return { types, gateways, links };
}

// One rule per line, the tables' keys in their order.
export function format(t) {
  const block = (o, item) => Object.entries(o).map(([k, v]) => `    ${JSON.stringify(k)}: ${item(v)}`).join(',\n');
  const rules = (list) => '[\n' + list.map((r) => '      ' + JSON.stringify(r).replace(/,"/g, ', "').replace(/":/g, '": ')
    .replace(/^\{/, '{ ').replace(/\}$/, ' }')).join(',\n') + '\n    ]';
  return '{\n  "types": {\n' + block(t.types, rules) + '\n  },\n  "gateways": {\n' + block(t.gateways, rules) +
    '\n  },\n  "links": {\n' + block(t.links, (v) => JSON.stringify(v).replace(/","/g, '", "')) + '\n  }\n}\n';
}

// {kind: count}, warnings, the table sizes.
export function counts(t) {
  const kinds = {}; let warnings = 0; let total = 0;
  for (const table of [t.types, t.gateways]) {
    for (const list of Object.values(table)) {
      for (const r of list) {
        const n = r.keys ? r.keys.length : 1;
        kinds[r.kind || 'value'] = (kinds[r.kind || 'value'] || 0) + n;
        if (r.level === 'warning') warnings += n;
        total += n;
      }
    }
  }
  return { total, kinds, warnings, types: Object.keys(t.types).length, gateways: Object.keys(t.gateways).length, links: Object.keys(t.links).length };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const t = derive();
  const text = format(t);
  console.log(JSON.stringify(counts(t)));
  if (process.argv.includes('--check')) {
    if (fs.readFileSync(OUT, 'utf8') !== text) { console.error('requiredFields.json differs from the derived table'); process.exit(1); }
  } else {
    fs.writeFileSync(OUT, text);
  }
}

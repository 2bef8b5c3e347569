'use strict';
// The shipped required-field table against the types themselves: every rule and every reference key names a
// parameter that the type's init (on a gateway of the rule's protocol) creates, the table is the one the
// derivation script makes, and the repair of empty references reaches every listed type.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { DIST } = require('../harness');
const { describedRulesPage } = require('./harness');
const { panelsPage } = require('../panels/helpers');

const RULES = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', 'requiredFields.json'), 'utf8'));
const PROTOCOLS = JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', 'protocols.json'), 'utf8')).map((p) => p.id);
const keysOf = (r) => r.keys || [r.key];

async function typesWithGateways() {
  const p = await describedRulesPage(panelsPage);
  const { w, list } = p;
  const gateways = {};
  const gatewayOf = (protocol) => {
    if (!gateways[protocol]) gateways[protocol] = p.app.addGateway({ name: protocol, protocol });
    return gateways[protocol];
  };
  // the parameters a new component of the type has on a gateway of the protocol (none: its own default)
  const built = (type, protocol) => {
    const params = { type };
    if (protocol) params.gateway = gatewayOf(protocol).data.UId;
    const n = p.app.addComponent(params, p.model.getComponentsRoot());
    assert.ok(n, `${type} on ${protocol || 'its gateway'}`);
    return n;
  };
  return { p, w, list, built, gatewayOf, ids: new Set(list.map((t) => t.id || t.type || t)) };
}

test('the table has the shape the derivation script makes, with the counts by kind', () => {
  const { execFileSync } = require('node:child_process');
  const out = execFileSync(process.execPath, [path.join(DIST, '..', 'scripts', 'required-fields.mjs'), '--check'], { encoding: 'utf8' });
  const c = JSON.parse(out);
  assert.deepEqual(c.kinds, { value: 69, integer: 177, link: 74, links: 17, host: 11, url: 3, number: 13, list: 4, mac: 2, knx: 2, bool: 12 });
  assert.equal(c.total, 384);
  assert.equal(c.warnings, 9);
  assert.equal(c.types, 86, '85 types and "*"');
  assert.equal(c.gateways, 25, '24 protocols and "*"');
  assert.equal(c.links, 136);
  for (const list of [...Object.values(RULES.types), ...Object.values(RULES.gateways)]) {
    for (const r of list) {
      if (r.kind === 'link') assert.ok(Array.isArray(r.linkTypes) && r.linkTypes.length, `${r.key} names the types it may link`);
      if (r.kind === 'integer' || r.kind === 'number') assert.ok(r.kind === 'number' || Number.isInteger(r.min), `${r.key} has its min`);
      assert.ok(r.label && !r.label.endsWith(':'), `${r.key} has a label`);
    }
  }
});

test('every rule\'s key and every reference key is a parameter the type\'s init creates', async () => {
  const { built, ids } = await typesWithGateways();
  const cache = new Map();
  const paramsOf = (type, protocol) => {
    const k = `${type}|${protocol || ''}`;
    if (!cache.has(k)) cache.set(k, built(type, protocol).data.getData());
    return cache.get(k);
  };
  const typeIds = new Set([...Object.keys(RULES.types), ...Object.keys(RULES.links)].filter((t) => t !== '*'));
  for (const type of typeIds) {
    assert.ok(ids.has(type), `${type} is a component type`);
    for (const r of RULES.types[type] || []) {
      for (const protocol of r.protocols || [undefined]) {
        for (const key of keysOf(r)) assert.ok(Object.prototype.hasOwnProperty.call(paramsOf(type, protocol), key), `${type} on ${protocol || 'its gateway'}: ${key}`);
      }
    }
    // a reference key lives in the common fields or in one protocol's section: the init on some gateway
    // creates it, with its "_uuid" twin
    for (const key of RULES.links[type] || []) {
      const tries = [undefined, ...PROTOCOLS];
      const i = tries.findIndex((protocol) => Object.prototype.hasOwnProperty.call(paramsOf(type, protocol), key));
      assert.ok(i >= 0, `${type}: reference ${key}`);
      assert.ok(Object.prototype.hasOwnProperty.call(paramsOf(type, tries[i]), key + '_uuid'), `${type}: ${key}_uuid`);
    }
  }
});

test('gateway rules name protocols of the list and parameters a new gateway carries', async () => {
  const { gatewayOf } = await typesWithGateways();
  for (const [protocol, rules] of Object.entries(RULES.gateways)) {
    if (protocol !== '*') assert.ok(PROTOCOLS.includes(protocol), protocol);
    const params = gatewayOf(protocol === '*' ? 'knx' : protocol).data.getData();
    for (const r of rules) for (const key of keysOf(r)) assert.ok(Object.prototype.hasOwnProperty.call(params, key), `${protocol}: ${key}`);
    for (const r of rules) for (const k of Object.keys(r.when || {})) assert.ok(Object.prototype.hasOwnProperty.call(params, k), `${protocol}: when ${k}`);
  }
});

test('the repair of empty references reaches every listed type; a set reference stays', async () => {
  const { w, built } = await typesWithGateways();
  // the repair: "" in each reference key becomes "None", set references stay
  for (const [type, keys] of Object.entries(RULES.links)) {
    const n = built(type);
    const c = n.data;
    for (const k of keys) c.setParamVal ? c.setParamVal(k, '') : c.addParamVal(k, '');
    w.rf.repair(c);
    for (const k of keys) {
      if (c.getParamVal(k) === undefined) continue;
      assert.equal(c.getParamVal(k), 'None', `${type}: ${k}`);
    }
  }
  const keep = built('dimmer');
  const sw = built('switch');
  keep.data.setParamVal('gui/switch', String(sw.data.UId));
  keep.data.setParamVal('gui/slider', '');
  w.rf.repair(keep.data);
  assert.equal(keep.data.getParamVal('gui/switch'), String(sw.data.UId));
  assert.equal(keep.data.getParamVal('gui/slider'), 'None');
});

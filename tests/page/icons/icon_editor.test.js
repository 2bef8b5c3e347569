'use strict';
// The icon editor over the real model, topics, resources controller and window wrapper: what it
// opens on, and what Ok writes back. The selector window is replaced by a recorder of what it was
// given (the real one runs in the end-to-end test).
const test = require('node:test');
const assert = require('node:assert/strict');
const { load } = require('../harness');
const { iconsPage } = require('../icons-fixture');

function plain(v) { return JSON.parse(JSON.stringify(v)); }

function page() {
  const p = iconsPage({});
  const { window, rc, model } = p;
  load(window, 'js/Presenter/Window.js');
  load(window, 'js/Presenter/Window-iconEditor.js');
  window.PubSub.install({ $: () => window.jQuery, window: () => window });
  rc.loadProjectIconSets();
  const opened = [];
  const published = [];
  const realPublish = window.jQuery.publish;
  window.jQuery.publish = function (topic, args) { published.push([topic, args && args[1]]); return realPublish.apply(this, arguments); };
  let wrapper;
  const type = new window.WindowIconEditor({
    node: () => wrapper.getActiveNode(), hide: () => wrapper.hide(), resources: () => rc,
    publish: (t, a) => window.jQuery.publish(t, a), translate: (t) => t, log: (t) => p.logs.warn.push(t),
    width: () => 1343, height: () => 800,
    selector: (o) => { const w = { o, closed: false, close: () => { w.closed = true; } }; opened.push(w); return w; },
  });
  wrapper = new window.Window(type, 'iconEditor');
  const comp = model.addComponent(undefined, undefined, undefined, 'switch');
  comp.data.setParamVal('name', 'Hall <light>');
  const icons = rc.getIconsXYfromPan('ZELIcons', 0, 0);
  rc.addIconsXYfromPan(icons, 'ZELIcons', 1, 0);
  comp.data.setParamVal('icons', icons);
  window.PubSub.subscribeObject('component', comp.data.id);
  const user = model.addUser('anna');
  window.PubSub.subscribeObject('user', user.data.id);
  return { ...p, type, wrapper, opened, published, comp, user };
}

test('opening: a copy of the clicked icon, of the user icon by mode, or the default icon', () => {
  const s = page();
  const cases = [
    { name: 'component, status 1', node: () => s.comp, params: { status: 'ON', index: 1 },
      title: 'Icon selector for: Hall <light>', x: -100, status: 1 },
    { name: 'component, no icon at that position', node: () => s.comp, params: { status: 'Dim', index: 5 },
      title: 'Icon selector for: Hall <light>', x: -200, y: -714, status: 'Dim', warned: true },
    { name: 'user, logout', node: () => s.user, params: { iconstatus: 0 }, title: 'Icon selector for: User',
      from: () => s.user.data.logoutIcon },
    { name: 'user, home', node: () => s.user, params: { iconstatus: 0, homeIcon: true }, title: 'Icon selector for: User',
      from: () => s.user.data.homeIcon },
  ];
  for (const c of cases) {
    s.opened.length = 0;
    s.logs.warn.length = 0;
    assert.equal(s.wrapper.show(c.node(), c.params), true, c.name);
    const o = s.opened[0].o;
    assert.equal(o.title, c.title, c.name);
    assert.deepEqual(plain(o.size), { width: 700, height: 800 }, c.name);
    const copy = o.data.iconSelector;
    if (c.from) assert.deepEqual(plain(copy), plain(c.from()), c.name);
    if (c.x !== undefined) assert.equal(copy.position.x, c.x, c.name);
    if (c.y !== undefined) assert.equal(copy.position.y, c.y, `${c.name}: column 2, row 7 of ZELIcons`);
    if (c.status !== undefined) assert.equal(copy.status, c.status, c.name);
    assert.equal(s.logs.warn.length > 0, !!c.warned, c.name);
    assert.deepEqual(plain(o.data.iconColor), plain(copy.color));
    // a copy: editing it changes nothing in the model
    copy.position.x = 12345;
    assert.ok(!JSON.stringify(s.comp.data.getParamVal('icons')).includes('12345'));
    s.wrapper.hide();
    assert.equal(s.opened[0].closed, true);
    assert.equal(s.wrapper.getActiveNode(), undefined);
  }
  const gw = { data: { getName: () => 'gw' } };
  assert.equal(s.wrapper.show(gw, {}), false, 'any other node opens nothing');
});

test('Ok writes the chosen icon through the topics, into the edited entry only', () => {
  const s = page();
  let called = 0;
  s.wrapper.show(s.comp, { status: 'ON', index: 1 }, () => called++);
  const chosen = s.rc.getIconsXYfromPan('Audio', 3, 2)[0];
  chosen.status = 0;
  s.opened[0].o.ok({ enableColors: true, iconColor: { R: 10, G: 20, B: 30 }, iconSelector: chosen });
  const icons = s.comp.data.getParamVal('icons');
  assert.equal(icons.length, 2);
  assert.deepEqual(plain(icons[1]), { ...plain(chosen), status: 1, enableColors: true, color: { R: 10, G: 20, B: 30 } });
  assert.ok(icons[0].position.x === 0, 'the other icon kept');
  const id = s.comp.data.id;
  const mine = () => s.published.filter((p) => p[0].startsWith('/model/components/') || p[0].startsWith('/view/components/'));
  assert.deepEqual(mine(), [
    [`/model/components/${id}/update/parameter`, 'icons'], [`/view/components/${id}/refresh/parameter`, 'icons']]);
  assert.equal(called, 1);
  assert.equal(s.opened[0].closed, true);
  assert.equal(s.wrapper.getActiveNode(), undefined, 'hidden through the wrapper');
  assert.equal(s.type.workingCopy(), undefined);

  // the default icon edited for a missing position: nothing in icons changes, the topics go all the same
  const before = plain(s.comp.data.getParamVal('icons'));
  s.published.length = 0;
  s.wrapper.show(s.comp, { status: 'Dim', index: 5 });
  s.opened.at(-1).o.ok({ enableColors: false, iconColor: { R: 255, G: 255, B: 255 }, iconSelector: chosen });
  assert.deepEqual(plain(s.comp.data.getParamVal('icons')), before);
  assert.equal(mine().length, 2);
});

test('Ok on the home icon changes homeIcon only; on the logout icon logoutIcon only', () => {
  for (const home of [true, false]) {
    const s = page();
    const u = s.user.data;
    const other = plain(home ? u.logoutIcon : u.homeIcon);
    s.wrapper.show(s.user, home ? { iconstatus: 0, homeIcon: true } : { iconstatus: 0 });
    const chosen = s.rc.getIconsXYfromPan('ZELIcons', 4, 4)[0];
    s.opened[0].o.ok({ enableColors: false, iconColor: { R: 255, G: 255, B: 255 }, iconSelector: chosen });
    const edited = home ? u.homeIcon : u.logoutIcon;
    assert.equal(edited.position.x, -400);
    assert.equal(edited.position.y, -408);
    assert.deepEqual(plain(home ? u.logoutIcon : u.homeIcon), other, home ? 'logout kept' : 'home kept');
    const key = home ? 'homeIcon' : 'logoutIcon';
    assert.deepEqual(s.published.filter((p) => p[0].includes(u.id)), [
      [`/model/user/${u.id}/update/parameter`, key], [`/view/user/${u.id}/refresh/parameter`, key]]);
  }
});

test('closing the selector without Ok leaves the model as it was', () => {
  const s = page();
  const before = plain(s.comp.data.getParamVal('icons'));
  s.wrapper.show(s.comp, { status: 'ON', index: 1 });
  s.opened[0].o.closed();
  assert.equal(s.type.isOpen(), false);
  assert.equal(s.wrapper.getActiveNode(), undefined);
  assert.deepEqual(plain(s.comp.data.getParamVal('icons')), before);
  assert.equal(s.published.length, 0);
});

'use strict';
// New, open with the project login, save in the background and synchronously, recents, reopen.
const test = require('node:test');
const assert = require('node:assert/strict');
const { page, projectText, until } = require('./helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

const HOUSE = '/home/u/house.zel';
const house = () => projectText([{ name: 'admin', password: 'Secret-1' }, { name: 'guest', password: 'g' }]);

test('save: dialog answers, the extension and the answers of the host', async (t) => {
  const cases = [
    { name: 'a cancelled dialog keeps path and current project', dialog: '', want: { saved: false, path: '', current: undefined } },
    { name: 'a name without the extension gets it', dialog: '/home/u/house', want: { saved: true, path: '/home/u/house.zel' } },
    { name: 'an extension in capitals is kept', dialog: '/home/u/House.ZEL', want: { saved: true, path: '/home/u/House.ZEL' } },
    { name: 'a host error shows the failure and restores the path', dialog: '/home/u/bad.zel',
      answer: JSON.stringify({ status: 'error', message: 'disk full' }),
      want: { saved: false, path: '', current: undefined, alert: "Can't save current project" } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page({ saveAnswer: c.dialog, saveAnswers: c.answer ? [c.answer] : [] });
      const saved = await p.app.saveProjectInBackground();
      assert.equal(saved !== undefined, c.want.saved);
      assert.equal(p.model.path, c.want.path);
      if (c.want.saved) {
        assert.deepEqual(plain(p.prefs.store.currentProject), { projectName: c.want.path.split('/').pop(), projectPath: c.want.path });
        assert.deepEqual(plain(p.prefs.store.recents[0]), plain(p.prefs.store.currentProject));
        assert.equal(JSON.parse(p.projects.get(c.want.path)).Application.path, c.want.path);
      } else {
        assert.equal(p.prefs.store.currentProject, c.want.current);
      }
      assert.equal(p.alertText(), c.want.alert ?? null);
      p.window.close();
    });
  }
});

test('saves while one runs: the same file shares it, another file is written after it', async () => {
  const p = await page();
  const [a, b] = [p.app.saveProjectInBackground(HOUSE), p.app.saveProjectInBackground(HOUSE)];
  assert.equal(a, b);
  await a;
  assert.deepEqual(p.saves.map((s) => s.path), [HOUSE]);

  const first = p.app.saveProjectInBackground(HOUSE);
  const other = p.app.saveProjectInBackground('/home/u/copy.zel');
  const [r1, r2] = await Promise.all([first, other]);
  assert.ok(r1 && r2);
  assert.deepEqual(p.saves.map((s) => s.path), [HOUSE, HOUSE, '/home/u/copy.zel']);
  assert.ok(p.projects.has('/home/u/copy.zel'), 'the second file is written');
  assert.deepEqual(plain(p.prefs.store.currentProject), { projectName: 'copy.zel', projectPath: '/home/u/copy.zel' });
  assert.deepEqual(plain(p.prefs.store.recents).map((r) => r.projectName), ['copy.zel', 'house.zel']);
  p.window.close();
});

test('the upload copy changes neither the current project nor the recent list', async () => {
  const p = await page({ prefs: { currentProject: { projectName: 'house.zel', projectPath: HOUSE } } });
  p.model.path = HOUSE;
  const saved = p.app.saveProject('/opt/halvec/data/temp_upload.zel', true);
  assert.ok(saved);
  assert.deepEqual(plain(p.prefs.store.currentProject), { projectName: 'house.zel', projectPath: HOUSE });
  assert.deepEqual(plain(p.prefs.store.recents), []);
  assert.equal(p.model.path, HOUSE);
  p.window.close();
});

test('open: the login decides, the file is first in the recent list either way', async (t) => {
  const cases = [
    { name: 'unknown user', user: 'nobody', password: 'x', alert: 'User does not exist', opened: false },
    { name: 'wrong password', user: 'admin', password: 'wrong', alert: 'User not authorized', opened: false },
    { name: 'right password', user: 'guest', password: 'g', alert: null, opened: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page({ projects: { [HOUSE]: house() }, prefs: { currentProject: { projectName: 'old.zel', projectPath: '/x/old.zel' } } });
      assert.equal(await p.app.preLoadProject(HOUSE), true);
      assert.ok(p.loginOpen());
      assert.deepEqual(plain(p.prefs.store.recents[0]), { projectName: 'house.zel', projectPath: HOUSE });
      assert.equal(await p.login(c.user, c.password), c.opened);
      assert.equal(p.loginOpen(), false);
      assert.equal(p.alertText(), c.alert);
      assert.equal(p.componentNames().includes('Hall'), c.opened);
      assert.equal(p.app.isEmpty(), !c.opened);
      if (c.opened) {
        assert.equal(p.model.path, HOUSE);
        assert.deepEqual(plain(p.prefs.store.currentProject), { projectName: 'house.zel', projectPath: HOUSE });
        assert.deepEqual(plain(p.prefs.store.lastProject), plain(p.prefs.store.currentProject));
        assert.equal(p.prefs.store.connectedUser, 'guest');
        assert.equal(p.app.projectVersion, '3.1');
      } else {
        assert.equal(p.prefs.store.currentProject, undefined);
        assert.equal(p.host.opCalls('loadProject').length, 0, 'nothing of the file is unpacked');
      }
      p.window.close();
    });
  }
});

test('an open reads the text the host answered (project.data only without it); preferences and MD5 follow a turn later', async (t) => {
  const { md5 } = require('./helpers');
  const DATA = '/opt/halvec/data/project/project.data';
  const CONFIG = '/opt/halvec/data/project/config.json';
  for (const withText of [true, false]) {
    await t.test(withText ? 'answer with the text' : 'answer without it', async () => {
      const ops = withText ? {} : { loadProject: ([file]) => {
        p.host.files.set(DATA, house());
        return JSON.stringify({ status: 'ok', path: file, name: 'house.zel' });
      } };
      const p = await page({ projects: { [HOUSE]: house() }, ops });
      const reads = () => p.host.opCalls('readAbsoluteFile').filter((c) => c.args[0] === DATA).length;
      const writes = () => p.host.opCalls('writeFileAbsolute').filter((c) => c.args[0] === CONFIG).length;
      const before = writes();
      p.window.model['project/md5'] = 'old';
      assert.equal(p.app.openLoggedIn({ project: { projectName: 'house.zel', projectPath: HOUSE }, user: 'admin' }), true);
      assert.ok(p.componentNames().includes('Hall'));
      assert.equal(reads(), withText ? 0 : 1);
      assert.equal(writes(), before, 'the preferences wait for the next turn');
      assert.equal(p.window.model['project/md5'], 'old');
      assert.deepEqual(plain(p.prefs.store.currentProject), { projectName: 'house.zel', projectPath: HOUSE });
      await until(() => writes() === before + 1);
      assert.deepEqual(JSON.parse(p.host.files.get(CONFIG)).lastProject, { projectName: 'house.zel', projectPath: HOUSE });
      await until(() => p.window.model['project/md5'] !== 'old');
      assert.equal(p.window.model['project/md5'], md5(house()));
      p.window.close();
    });
  }
});

test('a launch reopen with a saved login that still matches opens without the form', async (t) => {
  const { md5 } = require('./helpers');
  const cases = [
    { name: 'matching digest', login: { user: 'admin', password: md5('Secret-1') }, form: false },
    { name: 'changed password', login: { user: 'admin', password: md5('old') }, form: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page({ projects: { [HOUSE]: house() }, prefs: {
        reopenLastProject: true, reopenSavePassword: true, lastProjectLogin: c.login,
        lastProject: { projectName: 'house.zel', projectPath: HOUSE } } });
      assert.equal(p.app.reopenLastProject(), true);
      if (c.form) {
        await until(() => p.loginOpen());
      } else {
        await until(() => p.componentNames().includes('Hall'));
        assert.equal(p.loginOpen(), false);
      }
      p.window.close();
    });
  }
});

test('a typed login is kept as its digest only when the preference asks', async (t) => {
  const { md5 } = require('./helpers');
  for (const keep of [true, false]) {
    await t.test(`reopenSavePassword ${keep}`, async () => {
      const p = await page({ projects: { [HOUSE]: house() }, prefs: { reopenSavePassword: keep } });
      await p.app.preLoadProject(HOUSE);
      assert.equal(await p.login('admin', 'Secret-1'), true);
      assert.deepEqual(plain(p.prefs.store.lastProjectLogin), keep ? { user: 'admin', password: md5('Secret-1') } : undefined);
      p.window.close();
    });
  }
});

test('reopen does nothing for a missing or empty last project', async (t) => {
  const cases = [
    { name: 'off', prefs: { reopenLastProject: false, lastProject: { projectName: 'house.zel', projectPath: HOUSE } } },
    { name: 'missing file', prefs: { reopenLastProject: true, lastProject: { projectName: 'gone.zel', projectPath: '/x/gone.zel' } } },
    { name: 'empty file', prefs: { reopenLastProject: true, lastProject: { projectName: 'e.zel', projectPath: '/x/e.zel' } }, projects: { '/x/e.zel': '' } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page({ projects: Object.assign({ [HOUSE]: house() }, c.projects), prefs: c.prefs });
      assert.equal(p.app.reopenLastProject(), false);
      assert.equal(p.host.opCalls('loadProjectConfig').length, 0);
      p.window.close();
    });
  }
});

test('an open the host refuses shows a sentence with the file name, as text', async () => {
  const p = await page({ ops: { loadProjectConfig: () => JSON.stringify({ status: 'error', message: '<b>bad</b> file' }) } });
  assert.equal(await p.app.preLoadProject('/x/<b>y.zel'), false);
  assert.equal(p.alertText(), 'The file "<b>y.zel" could not be opened: it is not a project file or it is damaged.');
  assert.equal(p.$('#alert b').length, 0);
  p.window.close();
});

test('a file that does not open leaves the open project, its files and the current entry as they were', async (t) => {
  const BAD = '/home/u/bad.zel';
  const damaged = 'The file "bad.zel" could not be opened: it is not a project file or it is damaged.';
  const cases = [
    { name: 'missing file', want: 'The file "bad.zel" was not found.' },
    { name: 'not a database', answer: { status: 'error', message: 'loadProjectConfig: unexpected schema: file is not a database' }, want: damaged },
    { name: 'no objects row', answer: { status: 'error', message: "loadProjectConfig: archive has no 'objects' row" }, want: damaged },
    { name: 'project text that is not JSON', answer: { status: 'ok', path: BAD, name: 'bad.zel', project: '{"Gateways": [' }, want: damaged },
    { name: 'project text that is an array', answer: { status: 'ok', path: BAD, name: 'bad.zel', project: '[1,2]' }, want: damaged },
    { name: 'empty project text', answer: { status: 'ok', path: BAD, name: 'bad.zel', project: '' }, want: damaged },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const ops = c.answer ? { loadProjectConfig: ([file]) => (file === BAD ? c.answer : { status: 'ok', path: file, name: 'house.zel', project: house() }) } : {};
      const p = await page({ projects: { [HOUSE]: house() }, ops });
      assert.equal(await p.app.preLoadProject(HOUSE), true);
      assert.equal(await p.login('guest', 'g'), true);
      const current = plain(p.prefs.store.currentProject);
      const clears = p.host.opCalls('clearProject').length;
      assert.equal(await p.app.preLoadProject(BAD), false);
      assert.equal(p.alertText(), c.want);
      assert.ok(p.componentNames().includes('Hall'), 'the tree keeps the open project');
      assert.equal(p.model.path, HOUSE);
      assert.deepEqual(plain(p.prefs.store.currentProject), current);
      assert.equal(p.host.opCalls('clearProject').length, clears, 'project.data and the assets stay');
      assert.equal(p.loginOpen(), false);
      p.window.close();
    });
  }
});

test('discard question: asked only for a project with something of its own', async () => {
  const p = await page();
  let ran = 0;
  p.app.confirmDiscard(() => { ran++; });
  assert.equal(ran, 1);
  p.app.loadProject(p.window.JSON.parse(house()), HOUSE);
  p.app.confirmDiscard(() => { ran++; });
  await until(() => p.$('#confirm').dialog('isOpen'));
  assert.match(p.$('#confirm').text(), /All changes will be lost\. Continue\?/);
  assert.equal(ran, 1);
  p.window.close();
});

test('a document that is no object is refused', async () => {
  const p = await page();
  for (const v of [null, [], 'text']) {
    p.closeAlert();
    assert.equal(p.app.loadProject(v), false);
    assert.equal(p.alertText(), "Can't load selected project");
  }
  p.window.close();
});

test('system information: the information file without required, author and the first admin password, then the host release', async () => {
  const p = await page();
  p.app.info = { version: '7.4.2', skin: 'halvec', required: ['jQuery'], author: 'someone', initialAdminPassword: 'admin',
    zel: false, note: '<b>bold</b>', requiredQTVersion: '210' };
  const rows = p.app.getSystemInfo();
  assert.deepEqual(plain(rows), [['Version', '7.4.2'], ['Skin', 'halvec'], ['Zel', 'false'], ['Note', '<b>bold</b>'],
    ['RequiredQTVersion', '210'], ['QT Release', '{"build":"0.1.0","runtime":"webkitgtk","version":"210"}']]);
  const shown = p.alertText();
  assert.match(shown, /^Version: 7\.4\.2Skin: halvec/);
  assert.ok(shown.includes('Note: <b>bold</b>'), 'outside text is shown as text');
  assert.equal(p.$('#alert .zm-alert-message b').length, rows.length, 'only the labels are markup');
  assert.ok(!/admin|someone|jQuery/.test(shown), shown);
  p.window.close();
});

test('an admin read from a file without permissions holds every permission once logged in; other users keep theirs', async () => {
  const p = await page({ projects: { [HOUSE]: house() } });
  assert.equal(await p.app.preLoadProject(HOUSE), true);
  assert.equal(await p.login('admin', 'Secret-1'), true);
  const table = p.app.permissions();
  assert.ok(Object.keys(table).includes('11'), 'the table names Manage Components');
  const admin = p.model.getUserByName('admin').data;
  for (const id of Object.keys(table)) assert.equal(admin.getPermission(id), true, `admin holds ${id}`);
  assert.equal(p.window.model.connectedUser.data.name, 'admin');
  assert.deepEqual(Object.keys(p.model.getUserByName('guest').data.getPermissions()), [], 'a plain user gains nothing');
  p.window.close();
});

// The background save's copies, listings and deletions go to the host without blocking the page, all
// of them before the host gets the text; the synchronous save does the same work at once.
test('the background save does the file work of the synchronous save, without blocking, before the text goes', async () => {
  const A = '/opt/halvec/data/project/assets/';
  const STORE = '/home/u/.config/com.halvec.manager/ZELManager/assets/icons/custom/';
  const start = {
    [STORE + 'mine.png']: 'mine', [STORE + 'selected_mine.png']: 'msel',
    [A + 'pemu-icons/stale.svg']: 'old', [A + 'img/backgrounds/unused.png']: 'u', [A + 'img/backgrounds/by-user.png']: 'b',
  };
  let p;
  const work = [];
  const note = (op, args) => work.push({ op, args: plain(args), saved: p.saves.length });
  const ops = {
    fileList: ([dir]) => {
      note('fileList', [dir]);
      const d = dir.replace(/\/?$/, '/');
      return JSON.stringify([...p.host.files.keys()].filter((f) => f.startsWith(d) && !f.slice(d.length).includes('/'))
        .sort().map((f) => ({ name: f.slice(d.length), isDir: false })));
    },
    fileCopyAbsolute: ([s, d]) => {
      note('fileCopyAbsolute', [s, d]);
      if (!p.host.files.has(s)) return 'Source not found';
      p.host.files.set(d, p.host.files.get(s));
      return d;
    },
    deleteAbsoluteFile: ([f]) => { note('deleteAbsoluteFile', [f]); p.host.files.delete(f); return true; },
  };
  p = await page({ desk: true, files: start, ops });
  p.model.ResourcesManager.addSprite({ id: 'Mine', name: 'Mine', type: 'pan/icons', src: STORE + 'mine.png', imgWidth: 200, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 });
  p.model.ResourcesManager.addSprite({ id: 'Lost', name: 'Lost', type: 'pan/icons', src: '/x/lost.png', imgWidth: 200, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 });
  p.model.getUsers()[0].data.backgroundImage = '../project/assets/img/backgrounds/by-user.png';

  const saved = await p.app.saveProjectInBackground(HOUSE);
  assert.ok(saved);
  const background = work.splice(0);
  assert.ok(background.length >= 8, 'listings, copies and deletions');
  assert.ok(background.every((w) => w.saved === 0), 'every step is done before the host gets the text');
  const blocking = (c) => ['fileList', 'fileCopyAbsolute', 'deleteAbsoluteFile'].includes(c.op) && !c.async;
  assert.deepEqual(p.host.calls.filter(blocking), [], 'no step blocks the page');
  assert.equal(p.host.files.get(A + 'icons/mine.png'), 'mine');
  assert.equal(p.host.files.has(A + 'img/backgrounds/unused.png'), false);
  assert.equal(p.host.files.has(A + 'img/backgrounds/by-user.png'), true);
  assert.equal(p.host.files.has(A + 'pemu-icons/stale.svg'), false);
  assert.ok(p.logs.warn.concat(p.logs.log).some((t) => t.includes('source not found: ' + STORE + 'lost.png')));

  // the same folders again, saved at once
  for (const f of [...p.host.files.keys()]) if (f.startsWith(A)) p.host.files.delete(f);
  for (const [k, v] of Object.entries(start)) p.host.files.set(k, v);
  assert.ok(p.app.saveProject('/home/u/sync.zel'));
  assert.deepEqual(work.map((w) => [w.op, w.args]), background.map((w) => [w.op, w.args]));
  p.window.close();
});

test('a later file step the host fails is logged as the blocking one is; the save goes on', async () => {
  let p;
  const ops = {
    fileList: () => JSON.stringify([]),
    fileCopyAbsolute: () => { throw new Error('disk gone'); },
  };
  p = await page({ desk: true, ops });
  p.model.ResourcesManager.addSprite({ id: 'Mine', name: 'Mine', type: 'pan/icons', src: '/s/mine.png', imgWidth: 200, imgHeight: 200, iconsWidth: 100, iconsHeight: 100 });
  assert.ok(await p.app.saveProjectInBackground(HOUSE));
  assert.deepEqual(p.saves.map((s) => s.path), [HOUSE]);
  assert.ok(p.logs.error.some((t) => t.includes('zelDesk.fileCopyAbsolute: disk gone')));
  assert.equal(p.alertText(), null);
  p.window.close();
});

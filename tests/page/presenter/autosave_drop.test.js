'use strict';
// Autosave copies through the presenter's synchronous save; dropped and system-given project files.
const test = require('node:test');
const assert = require('node:assert/strict');
const { page, projectText, md5, until } = require('./helpers');

const plain = (v) => (v === undefined ? undefined : JSON.parse(JSON.stringify(v)));

test('autosave: folder and name of the copy, the open project kept', async (t) => {
  const cases = [
    { name: 'empty folder is the project folder', file: '/home/u/p/house.zel', dir: '', want: /^\/home\/u\/p\/house_\d+\.zel$/ },
    { name: 'a folder is used as it is', file: '/home/u/p/house.zel', dir: '/backups', want: /^\/backups\/house_\d+\.zel$/ },
    { name: 'the file name as the last component is taken off', file: '/home/u/p/house.zel', dir: '/backups/house.zel', want: /^\/backups\/house_\d+\.zel$/ },
    { name: 'the file name elsewhere in the folder stays', file: '/home/u/p/house.zel', dir: '/house.zel/keep', want: /^\/house\.zel\/keep\/house_\d+\.zel$/ },
    { name: 'only the last extension goes', file: '/home/u/x.zelda.zel', dir: '', want: /^\/home\/u\/x\.zelda_\d+\.zel$/ },
    { name: 'a failing save still restores the project', file: '/home/u/house.zel', dir: '', fail: true, want: /^\/home\/u\/house_\d+\.zel$/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const current = { projectName: c.file.split('/').pop(), projectPath: c.file };
      const p = await page({ prefs: { currentProject: current, autosaveDir: c.dir },
        ops: c.fail ? { saveProject: ([, f]) => { p.saves.push({ path: f }); throw new Error('disk full'); } } : {} });
      p.model.path = c.file;
      const events = [];
      p.$(p.window.document).on('app/autosave/end', () => events.push('end'));
      p.window.QT.autosave();
      await until(() => events.length === 1);
      assert.equal(p.saves.length, 1);
      assert.match(p.saves[0].path, c.want);
      assert.deepEqual(plain(p.prefs.store.currentProject), current);
      assert.equal(p.model.path, c.file);
      assert.deepEqual(plain(p.prefs.store.recents), []);
      p.window.close();
    });
  }
});

test('autosave periods: only a positive number of minutes runs the timer', async (t) => {
  for (const [value, want] of [[30, 30], [0, 0], [-1, -1], ['x', 0]]) {
    await t.test(String(value), async () => {
      const p = await page();
      p.window.QT.setAutosaveTime(value, true);
      assert.equal(p.window.QT.getAutosaveTime(), want);
      p.window.close();
    });
  }
});

test('dropped file URIs become local paths', async () => {
  const p = await page();
  const cases = [
    ['file:///home/u/a%20b.zel', '/home/u/a b.zel'],
    ['file:///C:/x.zel', 'C:/x.zel'],
    ['file:///home/u/R&amp;D.zel', '/home/u/R&D.zel'],
    ['file://localhost/srv/p.zel', '/srv/p.zel'],
    ['file://other/srv/p.zel', null],
    ['http://x/y.zel', null],
    ['file:///bad%zz.zel', null],
  ];
  for (const [uri, want] of cases) assert.equal(p.window.ProjectFileDrop.uriToPath(uri), want, uri);
  p.window.close();
});

function dataTransfer(w, { files = [], uris = '', html = '' }) {
  return { types: (files.length ? ['Files'] : []).concat(uris ? ['text/uri-list'] : []), files,
    getData: (t) => (t === 'text/uri-list' ? uris : t === 'text/html' ? html : '') };
}

test('drops: a path, bytes of a recent file, bytes kept under a new name, nothing usable', async (t) => {
  const text = projectText([{ name: 'admin', password: 'a' }]);
  const dataUrl = 'data:application/octet-stream;base64,' + Buffer.from(text).toString('base64');
  const cases = [
    { name: 'a file URI opens its file', dt: { uris: '# c\r\nfile:///home/u/a%20b.zel\r\n' }, projects: { '/home/u/a b.zel': text }, opens: '/home/u/a b.zel' },
    { name: 'a file URI in the HTML', dt: { html: '<a href="file:///home/u/h.zel">h</a>' }, projects: { '/home/u/h.zel': text }, opens: '/home/u/h.zel' },
    { name: 'bytes equal to a recent file open it', dt: { files: [{ name: 'house.zel', dataUrl }] },
      projects: { '/p/house.zel': text }, prefs: { recents: [{ projectName: 'house.zel', projectPath: '/p/house.zel' }] }, opens: '/p/house.zel' },
    { name: 'other bytes are kept where the user says', dt: { files: [{ name: 'new.ZEL', dataUrl }] }, save: '/home/u/kept', opens: '/home/u/kept.zel' },
    { name: 'nothing usable', dt: { files: [{ name: 'notes.txt', dataUrl }] }, alert: 'Not a project file' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page({ projects: c.projects, prefs: c.prefs, saveAnswer: c.save,
        ops: { writeFileAbsoluteFromBase64: ([f, b]) => {
          p.host.files.set(f, Buffer.from(b, 'base64').toString());
          if (!f.includes('dropped')) p.projects.set(f, Buffer.from(b, 'base64').toString());
          return true;
        } } });
      p.window.projectFileDrop.drop({ dataTransfer: dataTransfer(p.window, c.dt) });
      if (c.alert) {
        await until(() => p.alertText() !== null);
        assert.equal(p.alertText(), c.alert);
      } else {
        await until(() => p.loginOpen());
        assert.deepEqual(plain(p.prefs.store.recents[0]).projectPath, c.opens);
        assert.equal([...p.host.files.keys()].some((k) => k.includes('dropped')), false, 'the temporary copy is gone');
      }
      p.window.close();
    });
  }
});

test('a file given by the system: project files open after the question, others are refused', async () => {
  const p = await page({ projects: { '/x/a.zel': projectText([{ name: 'admin', password: 'a' }]) } });
  p.window.projectFileDrop.openFile('/x/notes.txt');
  assert.equal(p.alertText(), 'Not a project file');
  p.closeAlert();
  p.window.projectFileDrop.openFile('/x/a.zel');
  await until(() => p.loginOpen());
  p.window.close();
});

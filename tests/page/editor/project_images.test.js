'use strict';
// Pictures copied into the project's template folder through the real bridge shim: a free name when a
// file of that name holds other bytes, the same bytes reuse their file, nothing is ever deleted; the
// address forms a picture may take to be drawn.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { makePage, APP } = require('../harness');

const FOLDER = APP + '/data/project/assets/img/templates/';
const md5 = (t) => crypto.createHash('md5').update(t).digest('hex').toUpperCase();

// The host's disk for these ops: relative texts resolve under data/html, the listing is JSON text of
// {name, size, isDir}, MD5file fails on a missing file, and every delete is recorded.
function page(files, { copyFails } = {}) {
  const deleted = [];
  const resolve = (p) => (p.startsWith('/') ? p : require('node:path').posix.normalize(APP + '/data/html/' + p));
  const p = makePage(['js/classes/ZelDeskShim.js', 'js/classes/ProjectImages.js'], {
    files,
    ops: {
      fileList: ([dir]) => {
        const at = resolve(dir).replace(/\/?$/, '/');
        const names = [...p.host.files.keys()].filter((k) => k.startsWith(at) && !k.slice(at.length).includes('/')).sort();
        return JSON.stringify(names.map((k) => ({ name: k.slice(at.length), size: p.host.files.get(k).length, isDir: false })));
      },
      MD5file: ([f]) => {
        if (!p.host.files.has(f)) throw new Error(`MD5 ${f}: No such file or directory`);
        return md5(p.host.files.get(f));
      },
      fileCopyAbsolute: ([s, d]) => {
        if (copyFails) return false;
        if (!p.host.files.has(s)) return 'Source not found';
        p.host.files.set(d, p.host.files.get(s));
        return d;
      },
      deleteFile: ([f]) => { deleted.push(f); return true; },
      deleteAbsoluteFile: ([f]) => { deleted.push(f); return true; },
    },
  });
  p.deleted = deleted;
  return p;
}

test('a picked picture is copied under a free name; the same bytes reuse their file; nothing is deleted', () => {
  const p = page({
    [FOLDER + 'floor.png']: 'old floor',
    [FOLDER + 'floor (2).png']: 'second floor',
    [FOLDER + 'Roof.PNG']: 'roof',
    '/home/u/floor.png': 'new floor',
    '/home/u/again/floor.png': 'second floor',
    '/home/u/copy/floor.png': 'old floor',
    '/home/u/roof.png': 'roof',
    '/home/u/garden.jpg': 'garden',
    '/home/u/notes.txt': 'text',
    '/home/u/.png': 'hidden',
  });
  const w = p.window;
  const copy = (src) => JSON.parse(JSON.stringify(w.ProjectImages.copyToTemplates(w.zelDesk, src)));
  const cases = [
    ['/home/u/garden.jpg', 'garden.jpg', 'a free name stays'],
    ['/home/u/floor.png', 'floor (3).png', 'other bytes under both names take the next number'],
    ['/home/u/floor.png', 'floor (3).png', 'the same picture again reuses its copy'],
    ['/home/u/again/floor.png', 'floor (2).png', 'the bytes of "floor (2).png"'],
    ['/home/u/copy/floor.png', 'floor.png', 'the bytes of "floor.png"'],
    ['/home/u/roof.png', 'Roof.PNG', 'the same bytes under another spelling'],
  ];
  for (const [src, name, note] of cases) {
    assert.deepEqual(copy(src), { path: '../project/assets/img/templates/' + name, name }, note);
    assert.equal(p.host.files.get(FOLDER + name), p.host.files.get(src), note);
  }
  assert.deepEqual(copy('/home/u/notes.txt'), { error: 'name' });
  assert.deepEqual(copy('/home/u/.png'), { error: 'name' });
  assert.deepEqual(copy(''), { error: 'name' });
  assert.equal(p.host.files.get(FOLDER + 'floor.png'), 'old floor', 'a same-named picture of another page stays');
  assert.equal(p.host.files.get(FOLDER + 'floor (2).png'), 'second floor');
  assert.deepEqual([...p.host.files.keys()].filter((k) => k.startsWith(FOLDER)).sort(),
    [FOLDER + 'Roof.PNG', FOLDER + 'floor (2).png', FOLDER + 'floor (3).png', FOLDER + 'floor.png', FOLDER + 'garden.jpg']);
  for (const src of ['/home/u/floor.png', '/home/u/garden.jpg', '/home/u/notes.txt']) assert.ok(p.host.files.has(src), 'the picked file stays: ' + src);
  assert.deepEqual(p.deleted, []);
  assert.equal(p.host.calls.filter((c) => /delete/i.test(c.op)).length, 0, 'no delete reaches the host');
});

test('a failed copy is reported, not stored', () => {
  const p = page({ '/home/u/floor.png': 'x' }, { copyFails: true });
  const w = p.window;
  assert.deepEqual(JSON.parse(JSON.stringify(w.ProjectImages.copyToTemplates(w.zelDesk, '/home/u/floor.png'))), { error: 'copy' });
  assert.equal([...p.host.files.keys()].some((k) => k.startsWith(FOLDER)), false);
});

test('the open-file dialog asks for images; a cancel answers ""', async () => {
  const p = page({});
  const w = p.window;
  let asked;
  const answer = (a) => ({ getOpenFileName: (...args) => { asked = args; return Promise.resolve(a); } });
  assert.equal(await w.ProjectImages.pick(answer('/home/u/a.png'), 'Select file'), '/home/u/a.png');
  assert.deepEqual(asked, ['Select file', '', 'Images (*.png *.jpg *.jpeg *.gif *.svg *.webp *.bmp)']);
  assert.equal(await w.ProjectImages.pick(answer(null), 'Select file'), '');
  assert.equal(await w.ProjectImages.pick(undefined, 'Select file'), '');
});

test('addresses drawn: PNG data, ./assets/ files and ../project/assets/img/ files without empty, "." or ".." steps', () => {
  const p = page({});
  const w = p.window;
  const desk = { applicationPath: () => APP };
  const url = (f) => 'asset://localhost' + f;
  const cases = [
    ['data:image/png;base64,iVBORw0KGgo=', 'data:image/png;base64,iVBORw0KGgo='],
    ['./assets/icons/a.png', './assets/icons/a.png'],
    ['../project/assets/img/templates/floor (2).png', 'asset://localhost' + FOLDER + 'floor (2).png'],
    ['../project/assets/img/templates/../../../x.png', ''],
    ['../project/assets/img/./x.png', ''],
    ['../project/assets/img//x.png', ''],
    ['../project/assets/img/%2e%2e/x.png', ''],
    ['../project/assets/img/x.png?x=1', ''],
    ['../project/x.png', ''],
    ['/etc/passwd', ''],
    ['data:image/svg+xml;base64,PHN2Zz4=', ''],
    ['javascript:alert(1)', ''],
    ['./assets\\x.png', ''],
    [undefined, ''],
  ];
  for (const [path, want] of cases) assert.equal(w.ProjectImages.url(path, desk, url), want, String(path));
});

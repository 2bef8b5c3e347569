'use strict';
// Installing an update into a portable copy: the copy is replaced and the program starts it in its own place.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, makeHome, invoke, program, pollUntil } = require('./harness');

test('a verified package replaces the portable copy, which then runs with the same arguments', async () => {
  const home = makeHome();
  // The portable copy as an image names itself in APPIMAGE and runs from APPDIR (here the build folder); the
  // "package" is a script that says it ran.
  const appDir = path.join(home.dir, 'apps');
  fs.mkdirSync(appDir);
  const appImage = path.join(appDir, 'halvec-manager.AppImage');
  fs.writeFileSync(appImage, 'OLD BUILD', { mode: 0o755 });
  home.env.APPIMAGE = appImage;
  home.env.APPDIR = path.dirname(program);
  const marker = path.join(home.dir, 'restarted.txt');
  const updates = path.join(home.env.XDG_CACHE_HOME, 'com.halvec.manager', 'updates');
  fs.mkdirSync(updates, { recursive: true });
  const pkg = path.join(updates, 'halvec-manager.AppImage');
  const script = `#!/bin/sh\nprintf '%s\\n' "$@" > '${marker}'\n`;
  fs.writeFileSync(pkg, script);
  const app = await startApp({ home, args: ['--update-test-arg'] });
  try {
    // A wrong checksum is refused and leaves the copy as it was.
    fs.writeFileSync(pkg + '.sha256', '0'.repeat(64) + '  halvec-manager.AppImage\n');
    let r = await invoke(app.driver, 'update_install', { path: pkg });
    assert.equal(r.ok, false);
    assert.match(r.error, /SHA-256 does not match/);
    assert.equal(fs.readFileSync(appImage, 'utf8'), 'OLD BUILD');

    const sum = crypto.createHash('sha256').update(script).digest('hex');
    fs.writeFileSync(pkg + '.sha256', `${sum}  halvec-manager.AppImage\n`);
    // The program ends right after it answers: the answer may not reach the driver before the page goes, and then
    // the files below tell what the install did.
    r = await invoke(app.driver, 'update_install', { path: pkg }).catch((e) => ({ gone: String(e && e.message) }));
    if (!('gone' in r)) assert.deepEqual(r, { ok: true, value: null });
    assert.equal(fs.readFileSync(appImage, 'utf8'), script);
    assert.equal(fs.readFileSync(appImage + '.old', 'utf8'), 'OLD BUILD');
    assert.notEqual(fs.statSync(appImage).mode & 0o100, 0, 'the new copy keeps the execute bit');

    // The program ends its event loop and replaces itself by the new copy.
    await pollUntil(() => fs.existsSync(marker), 20000, 100);
    assert.ok(fs.existsSync(marker), `the new copy never ran\n${app.log()}`);
    const args = fs.readFileSync(marker, 'utf8').trim().split('\n');
    assert.ok(args.includes('--update-test-arg'), args.join(' '));
  } finally {
    await app.stop();
    home.remove();
  }
});

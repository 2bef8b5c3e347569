// A page with the real shim, model, resources controller and icon links over a small in-memory disk.
// Image files are texts "img:WxH" (the host answers their size from them, as it reads image headers).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { makePage, load, DIST, APP, JQUERY } = require('./harness');

const STORAGE = '/home/u/.config/com.halvec.manager';
const CUSTOM = STORAGE + '/ZELManager/assets/icons/custom/';
const CACHE = APP + '/data/html/assets/icons/cache/';

const MODEL_ORDER = fs.readFileSync(path.join(DIST, 'js/Model/LOAD_ORDER.txt'), 'utf8')
  .split('\n').map((l) => l.trim()).filter((l) => l && !l.startsWith('#')).map((f) => 'js/Model/' + f);

const SKIN = {
  IconsPan: [
    { id: 'ZELIcons', label: 'ZEL Icons', setType: 'default', name: 'zel-icons.png', visible: true,
      src: './assets/icons/halvec/zel-icons.png', srcSelected: './assets/icons/halvec/selected_zel-icons.png',
      imgWidth: 1000, imgHeight: 2000, iconsWidth: 100, iconsHeight: 102 },
    { id: 'Audio', label: 'Audio / Video', setType: 'default', name: 'audio.png', visible: true,
      src: './assets/icons/halvec/audio.png', srcSelected: './assets/icons/halvec/selected_audio.png',
      imgWidth: 2048, imgHeight: 2048, iconsWidth: 128, iconsHeight: 128 },
  ],
};

function listing(files, dir) {
  const prefix = dir.endsWith('/') ? dir : dir + '/';
  const names = [...files.keys()].filter((p) => p.startsWith(prefix) && p.length > prefix.length && !p.slice(prefix.length).includes('/'))
    .map((p) => p.slice(prefix.length)).sort();
  return JSON.stringify(names.map((name) => ({ name, size: String(files.get(prefix + name)).length, isDir: false })));
}

function iconsPage(options = {}) {
  const deleted = [];
  const p = makePage([JQUERY, 'js/jquery/jquery-methods-1.0.0.js', 'js/classes/ZelDeskShim.js', ...MODEL_ORDER,
    'js/Presenter/Topics.js', 'js/Presenter/PubSub.js', 'js/Presenter/ResourcesController.js', 'js/classes/IconsLink.js'], {
    files: options.files,
    ops: {
      imageFileInfo: ([p]) => {
        const m = /^img:(\d+)x(\d+)$/.exec(p && pFiles().get(p));
        return JSON.stringify({ height: m ? Number(m[2]) : 0, path: p, width: m ? Number(m[1]) : 0 });
      },
      fileList: ([d]) => listing(pFiles(), d),
      deleteAbsoluteFile: ([f]) => { deleted.push(f); pFiles().delete(f); return true; },
      ...options.ops,
    },
  });
  function pFiles() { return p.host.files; }
  const { window } = p;
  window.Model.install(window, { componentTypes: ['switch'], skin: options.skin || SKIN });
  const published = [];
  const rc = new window.ResourcesController({
    model: window.zelManager,
    desk: window.zelDesk,
    skin: () => window.zelManager.skin,
    readJson: (f) => { const t = window.zelDesk.readFile(f); return t ? JSON.parse(t) : undefined; },
    publish: (topic, args) => { published.push(topic); window.jQuery.publish(topic, args); },
    document: window.document,
    dataUrl: window.zelDeskFileDataUrl,
    log: (level, text) => p.logs[level === 'error' ? 'error' : 'log'].push(text),
  });
  return { ...p, rc, deleted, published, model: window.zelManager };
}

module.exports = { iconsPage, SKIN, CUSTOM, CACHE, STORAGE, APP };

#!/usr/bin/env node
// Writes the list of the component types the program embeds, components/types.json, from the type
// folders under components/ of a served tree:
//   node scripts/component-types.mjs <tree>
// The page builds components only of the types listed, and reads their scripts only by the paths the
// list names, so a type id that comes from a project file never chooses a path.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

// Folders that hold no component type: the shared panel parts and the gateway panel.
const NOT_TYPES = new Set(['mainframe', 'gateway']);

// Two type ids are kept in folders of another case.
export const FOLDER_IDS = { AIBox: 'aibox', Javascript: 'javascript' };

// Legacy folders whose panel file is not named after the id's last segment.
export const LEGACY_PANELS = {
  'MQTT/Broker': 'broker.html',
  'MQTT/Publish': 'publish.html',
  'MQTT/Subscribe': 'subscribe.html',
  'weekcalendar': 'weekCalendar.html',
  'yearcalendar': 'yearCalendar.html',
  'smartinfo_': 'smartinfo.html',
  'power (deprecated)': 'power.html',
};

export const LIST_FILE = 'types.json';

function isFile(p) {
  try { return fs.statSync(p).isFile(); } catch { return false; }
}

function subFolders(dir) {
  return fs.readdirSync(dir, { withFileTypes: true })
    .filter((d) => d.isDirectory() && !d.name.startsWith('.'))
    .map((d) => d.name)
    .sort();
}

function idOf(folder) {
  return Object.prototype.hasOwnProperty.call(FOLDER_IDS, folder) ? FOLDER_IDS[folder] : folder;
}

function entryOf(componentsDir, folder, id) {
  const dir = path.join(componentsDir, ...folder.split('/'));
  const last = id.split('/').pop();
  let panel = `${last}.html`;
  if (!isFile(path.join(dir, panel))) {
    const legacy = LEGACY_PANELS[id];
    panel = legacy && isFile(path.join(dir, legacy)) ? legacy : null;
  }
  return {
    id,
    folder,
    define: isFile(path.join(dir, 'define.js')),
    panel,
    update: isFile(path.join(dir, 'update.js')),
    dragged: isFile(path.join(dir, 'dragged.js')),
  };
}

// Every folder with an `init.js`, one level deep or two for families ("MQTT/Broker"), sorted by id.
export function collectTypes(componentsDir) {
  const out = [];
  if (!fs.existsSync(componentsDir)) return out;
  for (const name of subFolders(componentsDir)) {
    if (NOT_TYPES.has(name)) continue;
    const dir = path.join(componentsDir, name);
    if (isFile(path.join(dir, 'init.js'))) {
      out.push(entryOf(componentsDir, name, idOf(name)));
      continue;
    }
    for (const sub of subFolders(dir)) {
      if (isFile(path.join(dir, sub, 'init.js'))) out.push(entryOf(componentsDir, `${name}/${sub}`, `${name}/${sub}`));
    }
  }
  return out.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

export function listText(entries) {
  return '[\n' + entries.map((e) => JSON.stringify(e)).join(',\n') + '\n]\n';
}

export function writeList(tree) {
  const componentsDir = path.join(tree, 'components');
  const entries = collectTypes(componentsDir);
  fs.mkdirSync(componentsDir, { recursive: true });
  fs.writeFileSync(path.join(componentsDir, LIST_FILE), listText(entries));
  return entries;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const tree = process.argv[2];
  if (!tree) {
    console.error('usage: node scripts/component-types.mjs <tree>');
    process.exit(2);
  }
  try {
    const entries = writeList(path.resolve(tree));
    console.log(`listed ${entries.length} component types in ${path.join(tree, 'components', LIST_FILE)}`);
  } catch (err) {
    console.error(`component-types: ${err.message}`);
    process.exit(1);
  }
}

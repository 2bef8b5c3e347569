#!/usr/bin/env node
// Writes the folders of the component types described by data into a served tree:
//   node scripts/gen-types.mjs <tree>
// Each type of declarations/types/<family>.json (all but sections.json) gets define.js, init.js,
// <last segment>.html and update.js under components/<id>/ (and dragged.js when it is built with
// sub-components or an importer), a few lines each over js/classes/TypeKit.js; "javascript" and "aibox" live in the
// folders of another case that the type list reads them from.
// A type marked "hand" has a folder of its own with at least init.js; only the files it lacks are made.
// Run before scripts/component-types.mjs lists the type folders.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { FOLDER_IDS, LEGACY_PANELS } from './component-types.mjs';

export const SHARED = 'sections.json';
// one or two segments; an old folder may end in a word in brackets ("power (deprecated)")
const SAFE_ID = /^[A-Za-z0-9_.+-]+( \([A-Za-z]+\))?(\/[A-Za-z0-9_.+-]+)?$/;

function readJSON(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (err) {
    throw new Error(`${file}: ${err.message}`);
  }
}

// {family: {id: descriptor}} of a tree's declarations/types/.
export function readFamilies(tree) {
  const dir = path.join(tree, 'declarations', 'types');
  const out = {};
  if (!fs.existsSync(dir)) return out;
  for (const name of fs.readdirSync(dir).sort()) {
    if (!name.endsWith('.json') || name === SHARED) continue;
    out[name.slice(0, -5)] = readJSON(path.join(dir, name));
  }
  return out;
}

const q = (s) => JSON.stringify(s);
const FOLDERS = Object.fromEntries(Object.entries(FOLDER_IDS).map(([folder, id]) => [id, folder]));

// The folder of a type id under components/.
export function folderOf(id) {
  return FOLDERS[id] || id;
}

// The text of each generated file of one type, keyed by its name inside the folder. A type kept from
// older projects without a panel ("panel": false) gets define.js and init.js only; the legacy folders
// keep their panel under its old name.
export function folderTexts(family, id, desc) {
  const last = id.split('/').pop();
  const panelFile = Object.prototype.hasOwnProperty.call(LEGACY_PANELS, id) ? LEGACY_PANELS[id] : `${last}.html`;
  const args = `${q(family)}, ${q(id)}`;
  const label = String(desc.label || id).replace(/[\r\n]/g, ' ');
  const folder = folderOf(id);
  const built = desc.built ? {
    'dragged.js': `// ${label}: added from the library with its sub-components (declarations/types/${family}.json).\n` +
      `function onDragged(info, oParent) { return TypeKit.dragged(info, oParent, ${args}); }\n`,
  } : {};
  // A type with an importer starts it when dragged; the importer builds the tree in its place.
  if (desc.importer !== undefined) {
    if (typeof desc.importer !== 'string' || !/^[a-z0-9_-]+(\/[A-Za-z0-9_.-]+)+\.js$/.test(desc.importer) || desc.importer.includes('..')) {
      throw new Error(`${id}: bad importer path ${q(desc.importer)}`);
    }
    // `importerParent`: the page global that hands the drop parent to the importer
    if (desc.importerParent !== undefined && (typeof desc.importerParent !== 'string' || !/^[A-Za-z_][A-Za-z0-9_]*$/.test(desc.importerParent))) {
      throw new Error(`${id}: bad importer parent global ${q(desc.importerParent)}`);
    }
    const keep = desc.importerParent ? `  window.${desc.importerParent} = oParent;\n` : '';
    const otherwise = desc.built ? `return TypeKit.dragged(info, oParent, ${args});` : 'return undefined;';
    built['dragged.js'] = `// ${label}: dragging it starts its importer (declarations/types/${family}.json).\n` +
      `function onDragged(info, oParent) {\n` + keep +
      `  return WizardLauncher.runOr(${q(desc.importer)}, ${q(label)}, function () { ${otherwise} });\n}\n`;
  }
  const panel = desc.panel === false ? {} : {
    [panelFile]: '<div zel-manager-components="mainframe"></div>\n' +
      `<div class="zm-typekit" zel-manager-typekit="${family}/${id}"></div>\n` +
      '<div zel-manager-components="bottom"></div>\n' +
      `<script src="components/${folder}/update.js"></script>\n`,
    'update.js': `// ${label}: the panel's fields and gateway sections.\n` +
      `function onInitComponent(data) { TypeKit.panelInit(data, ${args}); }\n` +
      `function onUpdateComponent(data) { TypeKit.panelUpdate(data, ${args}); }\n` +
      `function onUpdate_protocol(strProtocol, data) { return TypeKit.updateProtocol(strProtocol, data, ${args}); }\n` +
      `function onGuiChangeGateway(sender, gateway, data) { TypeKit.changeGateway(sender, gateway, data, ${args}); }\n`,
  };
  return {
    'define.js': `// ${label}: its descriptor comes from declarations/types/${family}.json.\n` +
      `function onDefineComponent(oComponent) { TypeKit.define(oComponent, ${args}); }\n`,
    'init.js': `// ${label}: defaults, icons and hooks from declarations/types/${family}.json.\n` +
      `function onInitComponent(oComponent) { TypeKit.init(oComponent, ${args}, defaultIcons); }\n`,
    ...panel,
    ...built,
  };
}

// The generated folders of a source tree: [{id, family, folder, files: {name: text}}]. Throws when a
// description and the hand-written folders disagree.
export function plan(source) {
  const families = readFamilies(source);
  const components = path.join(source, 'components');
  const seen = new Map();
  const out = [];
  for (const [family, types] of Object.entries(families)) {
    for (const [id, desc] of Object.entries(types)) {
      if (!SAFE_ID.test(id) || id.split('/').some((s) => s === '.' || s === '..')) throw new Error(`${family}: bad type id ${q(id)}`);
      if (seen.has(id)) throw new Error(`${id} is described in ${seen.get(id)} and ${family}`);
      seen.set(id, family);
      const folder = path.join(components, ...folderOf(id).split('/'));
      const texts = folderTexts(family, id, desc);
      const present = Object.keys(texts).filter((name) => fs.existsSync(path.join(folder, name)));
      if (desc.hand === true) {
        // A hand-written folder holds the files with the type's own logic; the generator adds the rest.
        if (!present.includes('init.js')) throw new Error(`${id} is marked hand-written but components/${id}/ has no init.js`);
        for (const name of present) delete texts[name];
      } else if (present.length) {
        throw new Error(`${id} has a hand-written folder: mark its description "hand"`);
      }
      out.push({ id, family, folder: folderOf(id), files: texts });
    }
  }
  return out;
}

// Writes the generated folders of `source` (a tree with declarations/ and components/) into `out`.
export function generate(source, out = source) {
  const folders = plan(source);
  for (const f of folders) {
    const dir = path.join(out, 'components', ...f.folder.split('/'));
    fs.mkdirSync(dir, { recursive: true });
    for (const [name, text] of Object.entries(f.files)) fs.writeFileSync(path.join(dir, name), text);
  }
  return folders;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const tree = process.argv[2];
  if (!tree) {
    console.error('usage: node scripts/gen-types.mjs <tree>');
    process.exit(2);
  }
  try {
    const folders = generate(path.resolve(tree));
    console.log(`generated ${folders.length} component type folders in ${path.join(tree, 'components')}`);
  } catch (err) {
    console.error(`gen-types: ${err.message}`);
    process.exit(1);
  }
}

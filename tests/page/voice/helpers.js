'use strict';
// The integration classes loaded into a page with the catalogues read from dist/declarations/voice/.
const fs = require('node:fs');
const path = require('node:path');
const { makePage, DIST } = require('../harness');

const SCRIPTS = ['js/classes/VoiceCatalogues.js', 'js/classes/VoiceStructure.js', 'js/classes/VoiceFieldRules.js'];

function readMember(m) {
  return JSON.parse(fs.readFileSync(path.join(DIST, 'declarations', 'voice', m + '.json'), 'utf8'));
}

function voicePage() {
  const p = makePage(SCRIPTS);
  const w = p.window;
  w.VoiceCatalogues.install(readMember, w);
  const structure = (member = 'voice_control', options) => new w.VoiceStructure(w[w.VoiceCatalogues.GLOBALS[member]], options);
  // Plain copies, so deepEqual compares values and not the page realm's prototypes.
  const plain = (v) => JSON.parse(JSON.stringify(v));
  return { ...p, w, structure, plain };
}

module.exports = { voicePage, readMember, SCRIPTS };

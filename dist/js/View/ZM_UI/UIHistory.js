// Undo and redo of the interface editor. A state is the list, per primary menu in order, of
// {id, json}; a new state shares the entries of the menus that did not change, so a step stores
// only what it changed. Edits mark the history; the check runs on the next timer turn, and waits
// for the pointer to be released while a button is held (a drag is one step).
//
// editor: {history state source: stateEntries() -> [{id, json}], selection() -> sel,
//          restore(state, sel, previous)}
// env: {size (steps kept), setTimeout, clearTimeout, pointer: {isDown(), onUp(fn)}}
function InterfaceEditorHistory(editor, env) {
  env = env || {};
  this.editor = editor;
  this.size = env.size === undefined ? 100 : Number(env.size);
  this.timers = { set: env.setTimeout || setTimeout, clear: env.clearTimeout || clearTimeout };
  this.pointer = env.pointer || { isDown: function () { return false; }, onUp: function () {} };
  this.steps = [];
  this.current = -1;
  this.restoring = false;
  this.batching = 0;
  this.pending = undefined;
  this.waitingUp = false;
  this.state = this.capture();
  this.selection = editor.selection();
}

// The editor's menus as a state; entries equal to the last state's are shared with it.
InterfaceEditorHistory.prototype.capture = function (previous) {
  var old = {};
  (previous || []).forEach(function (e) { old[e.id] = e; });
  return this.editor.stateEntries().map(function (e) {
    var was = old[e.id];
    return was && was.json === e.json ? was : e;
  });
};

InterfaceEditorHistory.prototype.changed = function () {
  if (this.restoring || this.batching) return;
  if (this.pending !== undefined) return;
  var self = this;
  this.pending = this.timers.set(function () { self.pending = undefined; self.check(false); }, 0);
};

// A selection made by the press that starts an edit is the step's starting selection.
InterfaceEditorHistory.prototype.selected = function () {
  if (this.restoring) return;
  this.changed();
};

InterfaceEditorHistory.prototype.check = function (force) {
  if (this.restoring) return false;
  if (this.pending !== undefined) { this.timers.clear(this.pending); this.pending = undefined; }
  if (!force && this.pointer.isDown()) {
    if (!this.waitingUp) {
      var self = this;
      this.waitingUp = true;
      this.pointer.onUp(function () { self.waitingUp = false; self.check(false); });
    }
    return false;
  }
  var next = this.capture(this.state);
  var sel = this.editor.selection();
  var same = next.length === this.state.length && next.every(function (e, i) { return e === this.state[i]; }, this);
  if (same) {
    this.selection = sel;
    return false;
  }
  this.steps.splice(this.current + 1);
  this.steps.push({ before: this.state, beforeSel: this.selection, after: next, afterSel: sel });
  var keep = this.size > 0 ? this.size : 0;
  if (this.steps.length > keep) this.steps.splice(0, this.steps.length - keep);
  this.current = this.steps.length - 1;
  this.state = next;
  this.selection = sel;
  return true;
};

// Runs fn as one step: checks first (outermost call only), marks once at the end.
InterfaceEditorHistory.prototype.batch = function (fn) {
  if (!this.batching) this.check(true);
  this.batching++;
  try {
    return fn();
  } finally {
    this.batching--;
    if (!this.batching) this.changed();
  }
};

InterfaceEditorHistory.prototype.canUndo = function () { return this.current >= 0; };
InterfaceEditorHistory.prototype.canRedo = function () { return this.current < this.steps.length - 1; };

InterfaceEditorHistory.prototype.apply = function (state, sel) {
  this.restoring = true;
  try {
    this.editor.restore(state, sel, this.state);
  } finally {
    this.restoring = false;
  }
  this.state = state;
  this.selection = sel;
};

InterfaceEditorHistory.prototype.undo = function () {
  this.check(true);
  if (!this.canUndo()) return false;
  var step = this.steps[this.current];
  this.current--;
  this.apply(step.before, step.beforeSel);
  return true;
};

InterfaceEditorHistory.prototype.redo = function () {
  this.check(true);
  if (!this.canRedo()) return false;
  this.current++;
  var step = this.steps[this.current];
  this.apply(step.after, step.afterSel);
  return true;
};

InterfaceEditorHistory.prototype.destroy = function () {
  if (this.pending !== undefined) this.timers.clear(this.pending);
  this.pending = undefined;
  this.steps = [];
  this.current = -1;
};

// The logic editor's window: it opens and closes (WindowPlain).
function WindowLogicEditor(env) { WindowPlain.call(this, 'zm-logic-editor', env); }
WindowLogicEditor.prototype = Object.create(WindowPlain.prototype);
WindowLogicEditor.prototype.constructor = WindowLogicEditor;
WindowLogicEditor.prototype.titleText = function () { return this.tr('Logic editor'); };

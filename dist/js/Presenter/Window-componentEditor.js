// A window that opens and closes and holds nothing else: its title and a Close button (Esc and the
// title bar's close button close it too). The component editor and the logic editor are such windows.
//
// A kind gives its `titleText()`. env: {translate(text)}
function WindowPlain(dialogClass, env) {
  this.dialogClass = dialogClass;
  this.env = env || {};
  this.$el = null;
}

WindowPlain.prototype.tr = function (text) { return this.env.translate ? this.env.translate(text) : text; };

WindowPlain.prototype.assignWindow = function (element) {
  var self = this, $ = jQuery;
  this.$el = $(element).empty();
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, closeOnEscape: true, width: 420, height: 'auto',
    dialogClass: this.dialogClass, title: this.titleText(),
    buttons: [{ text: this.tr('Close'), click: function () { self.hide(); } }]
  });
};

WindowPlain.prototype.isOpen = function () { return !!(this.$el && this.$el.dialog('isOpen')); };

WindowPlain.prototype.show = function () {
  if (!this.$el) return;
  // the texts in the language loaded now
  this.$el.dialog('option', 'title', this.titleText());
  this.$el.dialog('widget').find('.ui-dialog-buttonpane button').first().text(this.tr('Close'));
  this.$el.dialog('open');
};

WindowPlain.prototype.hide = function () { if (this.isOpen()) this.$el.dialog('close'); };

function WindowComponentEditor(env) { WindowPlain.call(this, 'zm-component-editor', env); }
WindowComponentEditor.prototype = Object.create(WindowPlain.prototype);
WindowComponentEditor.prototype.constructor = WindowComponentEditor;
WindowComponentEditor.prototype.titleText = function () { return this.tr('Component editor'); };

// The Calendars dialog: a multi-date picker of three rows of four months, from today to 31 December
// ten years on, built when it first opens. A panel opens it with the dates it holds and takes the
// dates picked when the dialog closes: `show({dates})` answers a promise of that list.
//
// env: {now() -> Date (optional), translate(text) optional}
function WindowCalendar(env) {
  this.env = env || {};
  this.$el = null;
  this.view = null;
  this.pending = null;
}

WindowCalendar.prototype.tr = function (text) {
  var t = typeof this.env.translate === 'function' ? this.env.translate(text)
    : (typeof window._D === 'function' ? window._D(text) : text);
  return t || text;
};

WindowCalendar.prototype.assignWindow = function (element) {
  var self = this;
  var translate = this.tr.bind(this);
  this.$el = jQuery(element);
  this.view = new CalendarView(this.$el, { changed: function () {} });
  this.$el.dialog({
    autoOpen: false, modal: true, resizable: false, width: 'auto', closeOnEscape: true,
    title: translate('Calendars'), dialogClass: 'zm-calendar-dialog',
    close: function () { self.closed(); }
  });
};

WindowCalendar.prototype.isOpen = function () {
  return !!(this.$el && this.$el.dialog('instance') && this.$el.dialog('isOpen'));
};

WindowCalendar.prototype.hide = function () {
  if (this.isOpen()) this.$el.dialog('close');
};

WindowCalendar.prototype.show = function (params) {
  if (!this.$el) return Promise.resolve(null);
  if (this.isOpen()) this.$el.dialog('close');
  var given = params && Array.isArray(params.dates) ? params.dates : [];
  var dates = CalendarView.valid(given);
  if (dates.length !== given.length) console.warn('calendars: ' + (given.length - dates.length) + ' dates not in the form dd/mm/yyyy left out');
  var built = this.view.isBuilt();
  if (!built) this.view.build(typeof this.env.now === 'function' ? this.env.now() : new Date());
  this.view.setDates(dates);
  var self = this;
  var answer = new Promise(function (resolve) { self.pending = resolve; });
  this.$el.dialog('open');
  // centred at the size the months gave it
  this.$el.dialog('option', 'position', { my: 'center', at: 'center', of: window });
  return answer;
};

// The dates picked, in the order they were added.
WindowCalendar.prototype.dates = function () { return this.view ? this.view.dates() : []; };

WindowCalendar.prototype.closed = function () {
  var resolve = this.pending;
  this.pending = null;
  if (resolve) resolve(this.dates());
};

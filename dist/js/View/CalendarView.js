// View: the multi-date picker of the Calendars dialog in $root, built on the first `build` (twelve
// months take a while to draw). Dates are texts in the picker's format "dd/mm/yy" (four-digit year).
// Data in, DOM out; it raises on.changed() when a day is picked or unpicked.
function CalendarView($root, on) {
  this.$root = $root;
  this.on = on;
  this.$picker = null;
}

CalendarView.FORMAT = 'dd/mm/yy';

CalendarView.prototype.isBuilt = function () { return !!this.$picker; };

// today: the first selectable day; the last is 31 December ten years after it.
CalendarView.prototype.build = function (today) {
  if (this.$picker) return;
  var $ = this.$root.constructor;
  var on = this.on;
  var first = new Date(today.getFullYear(), today.getMonth(), today.getDate());
  this.$root.addClass('zm-calendar');
  this.$picker = $('<div class="zm-calendar-picker"></div>').appendTo(this.$root);
  this.$picker.multiDatesPicker({
    dateFormat: CalendarView.FORMAT,
    minDate: first,
    maxDate: new Date(today.getFullYear() + 10, 11, 31),
    numberOfMonths: [3, 4],
    stepMonths: 12,
    mode: 'normal',
    beforeShowDay: function () { return [true, '']; },
    onSelect: function () { on.changed(); }
  });
};

// The texts that name a real day in the picker's format; the others are left out.
CalendarView.valid = function (dates) {
  var $ = window.jQuery;
  return (Array.isArray(dates) ? dates : []).filter(function (d) {
    if (typeof d !== 'string') return false;
    try {
      var parsed = $.datepicker.parseDate(CalendarView.FORMAT, d);
      return !!parsed && $.datepicker.formatDate(CalendarView.FORMAT, parsed) === d;
    } catch (e) {
      return false;
    }
  });
};

CalendarView.prototype.setDates = function (dates) {
  this.$picker.multiDatesPicker('resetDates', 'picked');
  if (dates.length) this.$picker.multiDatesPicker('addDates', dates);
  // the first month shown is the first selectable one
  this.$picker.datepicker('setDate', null);
  this.$picker.datepicker('refresh');
};

CalendarView.prototype.dates = function () {
  return this.$picker ? this.$picker.multiDatesPicker('getDates').slice() : [];
};

CalendarView.prototype.destroy = function () {
  if (this.$picker) this.$picker.datepicker('destroy').remove();
  this.$picker = null;
  this.$root.removeClass('zm-calendar');
};

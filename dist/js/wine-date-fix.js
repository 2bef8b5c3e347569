// Date guard: some engines get local-time arithmetic wrong. When a probe of four local times fails,
// the page's Date is replaced by one whose local fields are computed from the UTC fields and the
// offset of that instant.
(function () {
  'use strict';
  var LIMIT = 840;

  function probeOk(NativeDate) {
    var probes = [[2026, 0, 15, 0, 30], [2026, 0, 15, 23, 30], [2026, 6, 15, 0, 30], [2026, 6, 15, 23, 30]];
    return probes.every(function (p) {
      var d = new NativeDate(p[0], p[1], p[2], p[3], p[4]);
      var off = d.getTimezoneOffset();
      return d.getDate() === p[2] && d.getHours() === p[3] && Math.abs(off) <= LIMIT;
    });
  }

  var NativeDate = window.Date;
  if (probeOk(NativeDate)) return;

  function offsetAt(ms) {
    var off = new NativeDate(ms).getTimezoneOffset();
    if (off > LIMIT) off -= 1440;
    else if (off < -LIMIT) off += 1440;
    return off;
  }

  function shifted(d) {
    return new NativeDate(d.getTime() - offsetAt(d.getTime()) * 60000);
  }

  function fromLocal(y, mo, da, h, mi, s, ms) {
    var guess = NativeDate.UTC(y, mo, da, h, mi, s, ms);
    var t = guess + offsetAt(guess) * 60000;
    return guess + offsetAt(t) * 60000;
  }

  function FixedDate(a, b, c, d, e, f, g) {
    if (!(this instanceof FixedDate)) return new NativeDate().toString();
    var n = arguments.length;
    var inst;
    if (n === 0) inst = new NativeDate();
    else if (n === 1) inst = new NativeDate(a instanceof NativeDate ? a.getTime() : a);
    else inst = new NativeDate(fromLocal(a, b, n > 2 ? c : 1, n > 3 ? d : 0, n > 4 ? e : 0, n > 5 ? f : 0, n > 6 ? g : 0));
    Object.setPrototypeOf(inst, FixedDate.prototype);
    return inst;
  }
  FixedDate.prototype = Object.create(NativeDate.prototype);
  FixedDate.prototype.constructor = FixedDate;
  ['now', 'parse', 'UTC'].forEach(function (k) { FixedDate[k] = NativeDate[k]; });

  var P = FixedDate.prototype;
  var N = NativeDate.prototype;
  P.getTimezoneOffset = function () { return offsetAt(this.getTime()); };
  [['getFullYear', 'getUTCFullYear'], ['getMonth', 'getUTCMonth'], ['getDate', 'getUTCDate'],
   ['getDay', 'getUTCDay'], ['getHours', 'getUTCHours'], ['getMinutes', 'getUTCMinutes'],
   ['getSeconds', 'getUTCSeconds'], ['getMilliseconds', 'getUTCMilliseconds']].forEach(function (pair) {
    P[pair[0]] = function () { return N[pair[1]].call(shifted(this)); };
  });
  var FIELDS = ['FullYear', 'Month', 'Date', 'Hours', 'Minutes', 'Seconds', 'Milliseconds'];
  FIELDS.forEach(function (field, index) {
    P['set' + field] = function () {
      var s = shifted(this);
      var parts = FIELDS.map(function (f) { return N['getUTC' + f].call(s); });
      for (var i = 0; i < arguments.length && index + i < parts.length; i++) parts[index + i] = arguments[i];
      return this.setTime(fromLocal(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]));
    };
  });
  window.Date = FixedDate;
})();

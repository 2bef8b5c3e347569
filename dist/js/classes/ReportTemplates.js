// The report plugin's template workbooks on the server, moved through the server console as Base64
// text: 45000-byte reads, 16000-character writes, test reports by request file and polling. Names,
// intervals, dates and UIds are checked before any command is built; no command holds a double quote,
// "%" or "*" (the server console drops such commands).
//
// env: {console(command, callback, timeoutMs) (the console queue), connected() (the console exists and
// the server is connected), translate(text), sleep(ms) and now() (test polling; timers by default)}
function ReportTemplates(env) {
  this.env = env || {};
}

ReportTemplates.INTERVALS = ['daily', 'monthly', 'yearly'];
ReportTemplates.FOLDER = 'logic/plugins/Report/templates';
ReportTemplates.DATA = 'logic/plugins/Report/data';
ReportTemplates.TMP_B64 = '/tmp/zel_report_tpl.b64';
ReportTemplates.TMP_XLSX = '/tmp/zel_report_tpl.xlsx';
ReportTemplates.PREVIEW = '_preview';
ReportTemplates.TIMEOUT_MS = 35000;
ReportTemplates.CHUNK = 45000;
ReportTemplates.PIECE = 16000;
ReportTemplates.POLL_MS = 2000;
ReportTemplates.TEST_LIMIT_MS = 90000;
ReportTemplates.NAME = /^[A-Za-z0-9_\-]+$/;
ReportTemplates.FILE = /^([A-Za-z0-9_\-]+)_(daily|monthly|yearly)\.xlsx$/;
ReportTemplates.DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
ReportTemplates.UID = /^[0-9]+$/;
// A server path the module may name: relative or absolute, plain names only, no "..".
ReportTemplates.SAFE_PATH = /^\/?[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)*(?:\/[A-Za-z0-9_\-]+(?:\.[A-Za-z0-9_\-]+)*)*$/;
ReportTemplates.BASE64 = /^(?:[A-Za-z0-9+\/]{4})*(?:[A-Za-z0-9+\/]{2}==|[A-Za-z0-9+\/]{3}=)?$/;

ReportTemplates.NOT_CONNECTED = 'Not connected to the server';
ReportTemplates.NO_ANSWER = 'No answer from the server';
ReportTemplates.BAD_NAME = 'Use only letters, numbers, - and _';
ReportTemplates.READ_ERROR = 'Read error';
ReportTemplates.WRITE_ERROR = 'Write error';
ReportTemplates.WRONG_SIZE = 'Write error: wrong size';
ReportTemplates.NOT_FOUND = 'Test report not found';
ReportTemplates.NO_TEST_ANSWER = 'No answer to the test: Vantrel may need an update';

ReportTemplates.isValidName = function (name) {
  return typeof name === 'string' && ReportTemplates.NAME.test(name);
};

ReportTemplates.isValidInterval = function (interval) {
  return ReportTemplates.INTERVALS.indexOf(interval) >= 0;
};

// "yyyy-MM-dd" of a real day.
ReportTemplates.isValidDate = function (text) {
  var m = typeof text === 'string' ? ReportTemplates.DATE.exec(text) : null;
  if (!m) return false;
  var d = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3]));
  return d.getUTCFullYear() === +m[1] && d.getUTCMonth() === +m[2] - 1 && d.getUTCDate() === +m[3];
};

ReportTemplates.fileName = function (name, interval) {
  if (!ReportTemplates.isValidName(name)) throw new Error(ReportTemplates.BAD_NAME);
  if (!ReportTemplates.isValidInterval(interval)) throw new Error('Unknown interval: ' + String(interval));
  return name + '_' + interval + '.xlsx';
};

ReportTemplates.path = function (name, interval) {
  return ReportTemplates.FOLDER + '/' + ReportTemplates.fileName(name, interval);
};

ReportTemplates.checkPath = function (file) {
  if (typeof file !== 'string' || !ReportTemplates.SAFE_PATH.test(file)) throw new Error('Bad server path: ' + String(file));
  return file;
};

// Bytes behind a Base64 text.
ReportTemplates.decodedSize = function (b64) {
  var text = String(b64 || '');
  var pad = text.slice(-2) === '==' ? 2 : text.slice(-1) === '=' ? 1 : 0;
  return text.length / 4 * 3 - pad;
};

// The names and intervals of a folder listing (one file a line); the preview template is never listed.
ReportTemplates.parseList = function (text) {
  var out = Object.create(null);
  String(text || '').split('\n').forEach(function (line) {
    var m = ReportTemplates.FILE.exec(line.trim());
    if (!m || m[1] === ReportTemplates.PREVIEW) return;
    var set = out[m[1]] || (out[m[1]] = []);
    if (set.indexOf(m[2]) < 0) set.push(m[2]);
  });
  Object.keys(out).forEach(function (k) {
    out[k].sort(function (a, b) { return ReportTemplates.INTERVALS.indexOf(a) - ReportTemplates.INTERVALS.indexOf(b); });
  });
  return out;
};

ReportTemplates.prototype.tr = function (text) {
  return typeof this.env.translate === 'function' ? this.env.translate(text) : text;
};

ReportTemplates.prototype.isConnected = function () {
  try {
    return typeof this.env.console === 'function' && typeof this.env.connected === 'function' && this.env.connected() === true;
  } catch (e) { return false; }
};

// Runs one console command; answers its output without carriage returns.
ReportTemplates.prototype.run = function (command) {
  var self = this, env = this.env;
  return new Promise(function (resolve, reject) {
    if (/["%*]/.test(command)) { reject(new Error('Command not allowed on the server console')); return; }
    if (!self.isConnected()) { reject(new Error(self.tr(ReportTemplates.NOT_CONNECTED))); return; }
    env.console(command, function (answer) {
      var error = answer && answer.error ? String(answer.error) : '';
      if (error) { reject(new Error(self.tr(ReportTemplates.NO_ANSWER) + ' (' + error + ')')); return; }
      var out = answer && answer.status !== undefined && answer.status !== null ? String(answer.status) : '';
      resolve(out.replace(/\r/g, ''));
    }, ReportTemplates.TIMEOUT_MS);
  });
};

ReportTemplates.prototype.list = function () {
  return this.run('ls -1 ' + ReportTemplates.FOLDER + ' 2>/dev/null').then(ReportTemplates.parseList);
};

ReportTemplates.prototype.size = function (file) {
  ReportTemplates.checkPath(file);
  return this.run('if [ -f ' + file + ' ]; then wc -c < ' + file + '; fi').then(function (out) {
    var m = /^\s*(\d+)\s*$/.exec(out);
    return m ? Number(m[1]) : null;
  });
};

// The file as Base64, or null when it does not exist.
ReportTemplates.prototype.read = function (file, onProgress) {
  var self = this, parts = [];
  try { ReportTemplates.checkPath(file); } catch (e) { return Promise.reject(e); }
  return this.size(file).then(function (size) {
    if (size === null) return null;
    function chunk(offset) {
      if (offset >= size) return Promise.resolve(parts.join(''));
      if (typeof onProgress === 'function') onProgress(Math.round(offset * 100 / size));
      var cmd = 'tail -c +' + (offset + 1) + ' ' + file + ' | head -c ' + ReportTemplates.CHUNK + ' | base64 -w0';
      return self.run(cmd).then(function (out) {
        var text = out.replace(/\s+/g, '');
        if (!text || !ReportTemplates.BASE64.test(text)) throw new Error(self.tr(ReportTemplates.READ_ERROR));
        parts.push(text);
        return chunk(offset + ReportTemplates.CHUNK);
      });
    }
    return chunk(0);
  });
};

// Writes the workbook over `file` (keeping the old one as .bak); resolves with the bytes written.
ReportTemplates.prototype.write = function (file, b64, onProgress) {
  var self = this, T = ReportTemplates;
  try {
    T.checkPath(file);
    if (typeof b64 !== 'string' || !b64 || !T.BASE64.test(b64)) throw new Error(self.tr(T.WRITE_ERROR) + ': not Base64');
  } catch (e) { return Promise.reject(e); }
  var bytes = T.decodedSize(b64), count = Math.ceil(b64.length / T.PIECE);
  var folder = file.indexOf('/') > 0 ? file.slice(0, file.lastIndexOf('/')) : '.';
  function piece(i) {
    if (i >= count) return Promise.resolve();
    if (typeof onProgress === 'function') onProgress(Math.round(i * 100 / count));
    var text = b64.slice(i * T.PIECE, (i + 1) * T.PIECE);
    var cmd = i === 0 ? 'rm -f ' + T.TMP_B64 + '; echo ' + text + ' > ' + T.TMP_B64 : 'echo ' + text + ' >> ' + T.TMP_B64;
    return self.run(cmd).then(function () { return piece(i + 1); });
  }
  var install = 'rm -f ' + T.TMP_XLSX + '; if base64 -d ' + T.TMP_B64 + ' > ' + T.TMP_XLSX + ' 2>/dev/null; then ' +
    'if head -c 2 ' + T.TMP_XLSX + ' | grep -q ^PK; then mkdir -p ' + folder + '; ' +
    'if [ -f ' + file + ' ]; then cp ' + file + ' ' + file + '.bak; fi; ' +
    'if cat ' + T.TMP_XLSX + ' > ' + file + '; then chmod 666 ' + file + '; echo SAVED $(wc -c < ' + file + '); ' +
    'else echo FAILED; fi; else echo FAILED; fi; else echo FAILED; fi; rm -f ' + T.TMP_B64 + ' ' + T.TMP_XLSX;
  var cleanup = function () { return self.run('rm -f ' + T.TMP_B64 + ' ' + T.TMP_XLSX).catch(function () {}); };
  return piece(0).then(function () { return self.run(install); }, function (e) {
    return cleanup().then(function () { throw e; });
  }).then(function (out) {
    var m = /SAVED\s+(\d+)/.exec(out);
    if (!m) throw new Error(self.tr(T.WRITE_ERROR));
    if (Number(m[1]) !== bytes) throw new Error(self.tr(T.WRONG_SIZE));
    if (typeof onProgress === 'function') onProgress(100);
    return bytes;
  });
};

// Deletes the files, ignoring errors.
ReportTemplates.prototype.remove = function (files) {
  var safe = (files || []).filter(function (f) {
    try { ReportTemplates.checkPath(f); return true; } catch (e) { return false; }
  });
  if (!safe.length) return Promise.resolve();
  return this.run('rm -f ' + safe.join(' ')).then(function () {}, function () {});
};

ReportTemplates.prototype.sleep = function (ms) {
  if (typeof this.env.sleep === 'function') return Promise.resolve(this.env.sleep(ms));
  return new Promise(function (resolve) { setTimeout(resolve, ms); });
};

ReportTemplates.prototype.now = function () {
  return typeof this.env.now === 'function' ? this.env.now() : Date.now();
};

// Asks the plugin for a test report of the template (`date` "yyyy-MM-dd", or empty for today) for the
// report component `uid`; answers the generated workbook as Base64.
ReportTemplates.prototype.generate = function (name, interval, date, uid) {
  var self = this, T = ReportTemplates;
  var day = date === undefined || date === null ? '' : String(date);
  var id = String(uid === undefined || uid === null ? '' : uid);
  try {
    T.fileName(name, interval);
    if (day && !T.isValidDate(day)) throw new Error('Bad date: ' + day + ' (yyyy-MM-dd)');
    if (!T.UID.test(id)) throw new Error('Bad component UId: ' + id);
  } catch (e) { return Promise.reject(e); }
  var req = T.DATA + '/test_' + id + '.req', done = T.DATA + '/test_' + id + '.done';
  var output = T.DATA + '/report_test_' + id + '.xlsx';
  var line = name + ';' + interval + (day ? ';' + day : '');
  var started;
  function poll() {
    return self.sleep(T.POLL_MS).then(function () {
      return self.run('if [ -f ' + done + ' ]; then cat ' + done + '; fi');
    }).then(function (out) {
      var answer = out.replace(/^\s+|\s+$/g, '');
      if (/^OK/.test(answer)) {
        return self.read(output).then(function (b64) {
          if (b64 === null) throw new Error(self.tr(T.NOT_FOUND));
          return b64;
        });
      }
      if (/^ERROR/.test(answer)) throw new Error(answer.slice(5).replace(/^[\s:]+/, '') || 'ERROR');
      if (self.now() - started >= T.TEST_LIMIT_MS) throw new Error(self.tr(T.NO_TEST_ANSWER));
      return poll();
    });
  }
  var result = this.run('mkdir -p ' + T.DATA + '; rm -f ' + done + ' ' + output + "; echo '" + line + "' > " + req)
    .then(function () { started = self.now(); return poll(); });
  var clean = function () { return self.remove([req, done, output]); };
  return result.then(function (b64) { return clean().then(function () { return b64; }); },
    function (e) { return clean().then(function () { throw e; }); });
};

// ---- data placeholders -----------------------------------------------------------------------------

ReportTemplates.PLACEHOLDER = /^%([a-z]+)(?::([LC]\d+)?)?(?::(\d+|\d{2}\/\d{4}))?(?::(sensor|counter))?%$/i;
// Kind, label, help; `component`: "any", "C" (by UId only) or none; `extra`: "interval" or "month".
ReportTemplates.KINDS = [
  { kind: 'date', label: 'Report date', help: 'Date the report refers to.' },
  { kind: 'number', label: 'Value (number)', component: 'any', help: 'Current value.' },
  { kind: 'text', label: 'Value (text)', component: 'any', help: 'Current value as text.' },
  { kind: 'dayvalues', label: 'Day: values over time', component: 'any', extra: 'interval',
    help: 'Rows below, one per interval. This cell gets the title.' },
  { kind: 'daytimes', label: 'Day: hourly values', component: 'any', help: '24 rows below, one per hour.' },
  { kind: 'monthvalues', label: 'Month: daily values', component: 'any', help: 'Rows below, one per day.' },
  { kind: 'firstofmonth', label: 'Counter: month start', component: 'C', extra: 'month',
    help: 'Reading at the start of the month.' },
  { kind: 'lastofmonth', label: 'Counter: month end', component: 'C', extra: 'month',
    help: 'Reading at the end of the month.' },
  { kind: 'month', label: 'Counter: month consumption', component: 'C', extra: 'month',
    help: 'End reading minus start reading.' },
  { kind: 'yearvalues', label: 'Year: monthly values', component: 'any', help: 'Rows below, one per month.' },
];
ReportTemplates.MEASURES = [{ value: 'sensor', label: 'Measure' }, { value: 'counter', label: 'Counter' }];

ReportTemplates.kind = function (kind) {
  return ReportTemplates.KINDS.filter(function (k) { return k.kind === kind; })[0] || null;
};

// The parts of a placeholder cell text, or null: {kind, ref, interval, month, measure} (kind in lower case).
ReportTemplates.parsePlaceholder = function (text) {
  var m = ReportTemplates.PLACEHOLDER.exec(String(text === undefined || text === null ? '' : text).trim());
  if (!m) return null;
  var extra = m[3] || '';
  return {
    kind: m[1].toLowerCase(),
    ref: m[2] ? m[2].charAt(0).toUpperCase() + m[2].slice(1) : '',
    interval: /^\d+$/.test(extra) ? Number(extra) : null,
    month: /\//.test(extra) ? extra : '',
    measure: m[4] ? m[4].toLowerCase() : '',
  };
};

// The placeholder of the fields, or '' while incomplete. `ref` is "L<n>", "C<uid>" or a bare number (a
// UId); `list` gives the UIds of the report list, so that a month kind turns "L<n>" into "C<uid>".
ReportTemplates.buildPlaceholder = function (fields, list) {
  var f = fields || {}, k = ReportTemplates.kind(f.kind);
  if (!k) return '';
  if (!k.component) return '%' + k.kind + '%';
  var ref = String(f.ref === undefined || f.ref === null ? '' : f.ref).trim();
  if (/^\d+$/.test(ref)) ref = 'C' + ref;
  var lm = /^L(\d+)$/i.exec(ref);
  if (lm && k.component === 'C') {
    var uid = (list || [])[Number(lm[1]) - 1];
    ref = uid !== undefined && ReportTemplates.UID.test(String(uid)) ? 'C' + uid : '';
  }
  if (!/^[LC]\d+$/i.test(ref)) return '';
  ref = ref.charAt(0).toUpperCase() + ref.slice(1);
  if (/^L0+$/.test(ref)) return '';
  var out = '%' + k.kind + ':' + ref;
  if (k.extra === 'interval') {
    var every = f.interval === undefined || f.interval === null || f.interval === '' ? 60 : Number(f.interval);
    if (!(Math.floor(every) === every && every >= 1)) return '';
    out += ':' + every + ':' + (f.measure === 'counter' ? 'counter' : 'sensor');
  } else if (k.extra === 'month') {
    var month = /^(\d{2})\/(\d{4})$/.exec(String(f.month || ''));
    if (!month || +month[1] < 1 || +month[1] > 12) return '';
    out += ':' + month[0];
  }
  return out + '%';
};

// ---- uploaded workbooks ----------------------------------------------------------------------------

ReportTemplates.ZIP_MAX_BYTES = 16 * 1024 * 1024;
ReportTemplates.ZIP_MAX_ENTRIES = 1000;
ReportTemplates.ZIP_MAX_INFLATED = 64 * 1024 * 1024;
ReportTemplates.TOO_LARGE = 'The file is too large';
ReportTemplates.BAD_ZIP = 'The file is not a valid workbook';
ReportTemplates.DOCTYPE = 'XML files with a DOCTYPE are not accepted';

// Checks a ZIP archive before anything unpacks it: the file size, then its central directory (entry
// count and declared sizes), then each entry inflated with a cap (pako) so that no entry yields more
// than it declares; an XML entry holding a DOCTYPE is refused. Answers the entry names.
ReportTemplates.checkZip = function (bytes, pako) {
  var T = ReportTemplates, u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if (u8.length > T.ZIP_MAX_BYTES) throw new Error(T.TOO_LARGE);
  var dv = new DataView(u8.buffer, u8.byteOffset, u8.byteLength), eocd = -1;
  for (var i = u8.length - 22; i >= Math.max(0, u8.length - 22 - 65535); i--) {
    if (dv.getUint32(i, true) === 0x06054b50) { eocd = i; break; }
  }
  if (eocd < 0) throw new Error(T.BAD_ZIP);
  var entries = dv.getUint16(eocd + 10, true), dirSize = dv.getUint32(eocd + 12, true), dirAt = dv.getUint32(eocd + 16, true);
  if (entries === 0xffff || dirAt === 0xffffffff) throw new Error(T.BAD_ZIP);
  if (entries > T.ZIP_MAX_ENTRIES) throw new Error(T.TOO_LARGE);
  if (dirAt + dirSize > eocd) throw new Error(T.BAD_ZIP);
  var names = [], declared = 0, at = dirAt, inflated = 0;
  for (var n = 0; n < entries; n++) {
    if (at + 46 > eocd || dv.getUint32(at, true) !== 0x02014b50) throw new Error(T.BAD_ZIP);
    var method = dv.getUint16(at + 10, true), packed = dv.getUint32(at + 20, true), size = dv.getUint32(at + 24, true);
    var nameLen = dv.getUint16(at + 28, true), extraLen = dv.getUint16(at + 30, true), commentLen = dv.getUint16(at + 32, true);
    var local = dv.getUint32(at + 42, true);
    if (packed === 0xffffffff || size === 0xffffffff || local === 0xffffffff) throw new Error(T.BAD_ZIP);
    declared += size;
    if (declared > T.ZIP_MAX_INFLATED) throw new Error(T.TOO_LARGE);
    var name = new TextDecoder().decode(u8.subarray(at + 46, at + 46 + nameLen));
    names.push(name);
    if (local + 30 > u8.length || dv.getUint32(local, true) !== 0x04034b50) throw new Error(T.BAD_ZIP);
    var start = local + 30 + dv.getUint16(local + 26, true) + dv.getUint16(local + 28, true);
    if (start + packed > u8.length) throw new Error(T.BAD_ZIP);
    var watch = /\.(xml|rels|vml)$/i.test(name) ? T.doctypeWatch() : undefined;
    if (method === 8 && pako) inflated += T.inflateCapped(u8.subarray(start, start + packed), size, pako, watch);
    else if (method === 0) {
      if (packed !== size) throw new Error(T.BAD_ZIP);
      if (watch) watch(u8.subarray(start, start + packed));
      inflated += size;
    }
    else if (method !== 8) throw new Error(T.BAD_ZIP);
    if (inflated > T.ZIP_MAX_INFLATED) throw new Error(T.TOO_LARGE);
    at += 46 + nameLen + extraLen + commentLen;
  }
  return names;
};

// A chunk watcher that throws on "<!DOCTYPE" (any case), also across two chunks.
ReportTemplates.doctypeWatch = function () {
  var carry = '';
  return function (chunk) {
    var text = carry;
    for (var i = 0; i < chunk.length; i++) text += String.fromCharCode(chunk[i]);
    if (/<!DOCTYPE/i.test(text)) throw new Error(ReportTemplates.DOCTYPE);
    carry = text.slice(-8);
  };
};

// Inflates raw deflate data, stopping once it yields more than `limit` bytes; answers the size. `watch`
// (optional) sees each inflated chunk.
ReportTemplates.inflateCapped = function (data, limit, pako, watch) {
  var total = 0, over = false, refused, inflator = new pako.Inflate({ raw: true, chunkSize: 65536 });
  inflator.onData = function (chunk) {
    total += chunk.length;
    if (total > limit) { over = true; throw new Error('over'); }
    if (watch) {
      try { watch(chunk); } catch (e) { refused = e; throw e; }
    }
  };
  try {
    for (var at = 0; at < data.length && !over && !refused; at += 65536) inflator.push(data.subarray(at, Math.min(data.length, at + 65536)), at + 65536 >= data.length);
  } catch (e) {
    if (refused) throw refused;
    if (over) throw new Error(ReportTemplates.TOO_LARGE);
    throw new Error(ReportTemplates.BAD_ZIP);
  }
  if (over) throw new Error(ReportTemplates.TOO_LARGE);
  if (inflator.err) throw new Error(ReportTemplates.BAD_ZIP);
  return total;
};

// The number of charts in a workbook's entry names.
ReportTemplates.chartCount = function (names) {
  return (names || []).filter(function (n) { return /^xl\/charts\/chart\d+\.xml$/.test(n); }).length;
};

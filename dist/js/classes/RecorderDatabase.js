// The Recorder plugin's SQLite database on the server, read and written by running `sqlite3` through
// the server console: one console command per operation, the SQL passed as Base64 so that no quote of
// it reaches the shell. UIds go into SQL only as digits and table names only as the server listed them.
//
// env: {console(command, callback, timeoutMs) (the console queue), connected() (the page is connected),
// translate(text)}
function RecorderDatabase(env) {
  this.env = env || {};
  this.tables = {};
}

RecorderDatabase.TIMEOUT_MS = 35000;
RecorderDatabase.REDIRECT = 'logic/plugins/Recorder/config/redirectDatabase.txt';
RecorderDatabase.DEFAULT_DB = 'logic/plugins/Recorder/config/plugindb.sqlite';
RecorderDatabase.ROWS_PER_PASS = 6000;
RecorderDatabase.MIN_ROWS = 500;
RecorderDatabase.MAX_POINTS = 30000;
RecorderDatabase.TABLE = /^[A-Za-z_]+([0-9]+)$/;
RecorderDatabase.UID = /^[0-9]+$/;
RecorderDatabase.NOT_CONNECTED = 'Connect to the server to read the recorded data';
RecorderDatabase.NO_DATABASE = 'The recorder database was not found on the server';
RecorderDatabase.NO_ANSWER = 'No answer from the server';
RecorderDatabase.CANCELLED = 'cancelled';

RecorderDatabase.pad = function (n) { return (n < 10 ? '0' : '') + n; };

// A date as "yyyy-MM-dd HH:mm:ss" in the page's local time.
RecorderDatabase.formatDate = function (d) {
  var p = RecorderDatabase.pad;
  d = d instanceof Date ? d : new Date(d);
  return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate()) + ' ' +
    p(d.getHours()) + ':' + p(d.getMinutes()) + ':' + p(d.getSeconds());
};

// "yyyy-MM-dd HH:mm:ss" (local time) as a Date, or null.
RecorderDatabase.parseDate = function (text) {
  var m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})/.exec(String(text || ''));
  if (!m) return null;
  return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
};

RecorderDatabase.quote = function (text) { return "'" + String(text).replace(/'/g, "''") + "'"; };

RecorderDatabase.number = function (text) {
  if (text === undefined || text === null || String(text).trim() === '') return null;
  var n = Number(text);
  return isFinite(n) ? n : null;
};

RecorderDatabase.base64 = function (text) {
  var bytes = new TextEncoder().encode(text), bin = '';
  for (var i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(bin);
};

// The console command that runs `sql` on the database; `write` leaves out "-readonly". IFS is empty and
// globbing off, so the unquoted path stays one word (the console drops commands holding a double quote).
RecorderDatabase.command = function (sql, write) {
  var script = RecorderDatabase.base64('.timeout 5000\n' + sql + '\n');
  return 'IFS=; set -f; D=$(head -n 1 ' + RecorderDatabase.REDIRECT + " 2>/dev/null | tr -d '\\r\\n'); " +
    "case $D in '') D=" + RecorderDatabase.DEFAULT_DB + ';; esac; ' +
    'if [ ! -f $D ]; then echo __NODB; exit 0; fi; ' +
    'echo ' + script + ' | base64 -d | sqlite3 -bail ' + (write ? '' : '-readonly ') +
    "-separator ';' $D 2>&1; echo __RC=$?";
};

// The rows of a console answer ({status, error}), or throws with the failure's message.
RecorderDatabase.parse = function (answer, translate) {
  var tr = translate || function (t) { return t; };
  var out = answer && answer.status !== undefined && answer.status !== null ? String(answer.status) : '';
  var error = answer && answer.error ? String(answer.error) : '';
  // the marker as a line of its own: a console that echoes its command holds "echo __NODB;" too
  if (/(^|\n)__NODB\r?(\n|$)/.test(out)) throw new Error(tr(RecorderDatabase.NO_DATABASE));
  out = out.replace(/\s+$/, '');
  var m = /__RC=(\d+)$/.exec(out);
  if (!m) throw new Error(tr(RecorderDatabase.NO_ANSWER) + (error ? ' (' + error + ')' : ''));
  var lines = out.slice(0, m.index).replace(/\r/g, '').split('\n').filter(function (l) { return l !== ''; });
  var failed = m[1] !== '0' || lines.some(function (l) { return /^(Error|Parse error|Runtime error)/.test(l); });
  if (failed) throw new Error('sqlite3: ' + (lines.length ? lines[lines.length - 1] : 'exit ' + m[1]));
  return lines.map(function (l) { return l.split(';'); });
};

RecorderDatabase.prototype.tr = function (text) {
  return typeof this.env.translate === 'function' ? this.env.translate(text) : text;
};

// Runs one script; answers its rows.
RecorderDatabase.prototype.run = function (sql, write) {
  var env = this.env, self = this;
  return new Promise(function (resolve, reject) {
    var up = false;
    try { up = typeof env.console === 'function' && typeof env.connected === 'function' && env.connected() === true; } catch (e) { up = false; }
    if (!up) { reject(new Error(self.tr(RecorderDatabase.NOT_CONNECTED))); return; }
    env.console(RecorderDatabase.command(sql, write), function (answer) {
      try { resolve(RecorderDatabase.parse(answer, self.tr.bind(self))); } catch (e) { reject(e); }
    }, RecorderDatabase.TIMEOUT_MS);
  });
};

// The given UIds that are digits and have a table, each once.
RecorderDatabase.prototype.known = function (uids) {
  var tables = this.tables, seen = {};
  return (uids || []).map(String).filter(function (u) {
    if (!RecorderDatabase.UID.test(u) || seen[u] || !Object.prototype.hasOwnProperty.call(tables, u)) return false;
    seen[u] = true;
    return true;
  });
};

RecorderDatabase.prototype.table = function (uid) { return '"' + this.tables[uid] + '"'; };

RecorderDatabase.prototype.period = function (from, to) {
  var q = RecorderDatabase.quote, f = RecorderDatabase.formatDate;
  return 'date >= ' + q(f(from)) + ' AND date <= ' + q(f(to));
};

RecorderDatabase.prototype.boundsSql = function (uids) {
  var self = this;
  return uids.map(function (u) {
    return 'SELECT ' + RecorderDatabase.quote(u) + ', MIN(date), MAX(date) FROM ' + self.table(u);
  }).join(' UNION ALL ') + ';';
};

RecorderDatabase.bounds = function (rows) {
  return rows.filter(function (r) { return r[0] !== '#'; }).map(function (r) {
    return { uid: r[0], first: r[1] || null, last: r[2] || null };
  });
};

RecorderDatabase.prototype.list = function (uids) {
  var self = this;
  return this.run("SELECT name FROM sqlite_master WHERE type='table';").then(function (rows) {
    var tables = {};
    rows.forEach(function (r) {
      var m = RecorderDatabase.TABLE.exec(r[0]);
      if (m && r.length === 1 && r[0] !== 'recordings' && !Object.prototype.hasOwnProperty.call(tables, m[1])) tables[m[1]] = r[0];
    });
    self.tables = tables;
    var known = self.known(uids);
    if (!known.length) return [];
    return self.run(self.boundsSql(known)).then(RecorderDatabase.bounds);
  });
};

// The statement of one series for a read pass.
RecorderDatabase.prototype.readSql = function (uid, from, to, interval, after, limit) {
  var q = RecorderDatabase.quote, u = q(uid), t = this.table(uid), where = this.period(from, to);
  if (!interval) {
    return 'SELECT * FROM (SELECT ' + u + ', date, val_double, val_double, val_double FROM ' + t + ' WHERE ' + where +
      (after ? ' AND date > ' + q(after) : '') + ' ORDER BY date LIMIT ' + (limit + 1) + ')';
  }
  var n = String(interval);
  return 'SELECT * FROM (SELECT ' + u + ', b, AVG(val_double), MIN(val_double), MAX(val_double) FROM (SELECT ' +
    "datetime((CAST(strftime('%s', date) AS INTEGER) / " + n + ') * ' + n + ", 'unixepoch') AS b, val_double FROM " + t +
    ' WHERE ' + where + ') GROUP BY b' + (after ? ' HAVING b > ' + q(after) : '') + ' ORDER BY b LIMIT ' + (limit + 1) + ')';
};

RecorderDatabase.prototype.read = function (uids, from, to, interval, maxRows, onProgress) {
  var self = this;
  var every = Math.floor(Number(interval) || 0);
  if (every < 0) every = 0;
  var max = Math.floor(Number(maxRows) || RecorderDatabase.MAX_POINTS);
  var series = {}, last = {}, open = this.known(uids), total = 0;
  open.forEach(function (u) { series[u] = { t: [], v: [], min: [], max: [], truncated: false }; });

  function pass() {
    if (!open.length) return Promise.resolve(series);
    var limit = Math.max(RecorderDatabase.MIN_ROWS, Math.floor(RecorderDatabase.ROWS_PER_PASS / open.length));
    var sql = open.map(function (u) { return self.readSql(u, from, to, every, last[u], limit); }).join(' UNION ALL ') + ';';
    return self.run(sql).then(function (rows) {
      var got = {};
      rows.forEach(function (r) { (got[r[0]] = got[r[0]] || []).push(r); });
      open = open.filter(function (u) {
        var s = series[u], mine = got[u] || [], room = Math.max(0, max - s.t.length);
        var take = mine.slice(0, Math.min(limit, room));
        take.forEach(function (r) {
          s.t.push(r[1]);
          s.v.push(RecorderDatabase.number(r[2]));
          s.min.push(RecorderDatabase.number(r[3]));
          s.max.push(RecorderDatabase.number(r[4]));
        });
        total += take.length;
        if (take.length) last[u] = take[take.length - 1][1];
        var more = mine.length > take.length;
        if (more && s.t.length >= max) { s.truncated = true; return false; }
        return more;
      });
      if (typeof onProgress === 'function' && onProgress(total) === false) throw new Error(RecorderDatabase.CANCELLED);
      return pass();
    });
  }
  return pass();
};

RecorderDatabase.prototype.count = function (uids, from, to) {
  var self = this, known = this.known(uids);
  if (!known.length) return Promise.resolve({});
  var sql = known.map(function (u) {
    return 'SELECT ' + RecorderDatabase.quote(u) + ', COUNT(*) FROM ' + self.table(u) + ' WHERE ' + self.period(from, to);
  }).join(' UNION ALL ') + ';';
  return this.run(sql).then(function (rows) {
    var out = {};
    rows.forEach(function (r) { out[r[0]] = RecorderDatabase.number(r[1]) || 0; });
    return out;
  });
};

RecorderDatabase.prototype.remove = function (uids, from, to) {
  var self = this, known = this.known(uids);
  if (!known.length) return Promise.resolve({ deleted: 0, items: [] });
  var lines = ['CREATE TEMP TABLE zel_deleted(uid TEXT, n INTEGER);', 'BEGIN;'];
  known.forEach(function (u) {
    lines.push('DELETE FROM ' + self.table(u) + ' WHERE ' + self.period(from, to) + ';');
    lines.push('INSERT INTO zel_deleted VALUES(' + RecorderDatabase.quote(u) + ', changes());');
  });
  lines.push('COMMIT;', "SELECT '#', SUM(n) FROM zel_deleted;", this.boundsSql(known));
  return this.run(lines.join('\n'), true).then(function (rows) {
    var sum = rows.filter(function (r) { return r[0] === '#'; })[0];
    return { deleted: sum ? RecorderDatabase.number(sum[1]) || 0 : 0, items: RecorderDatabase.bounds(rows) };
  });
};

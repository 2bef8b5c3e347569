// The Server menu's maintenance on the connected server: logic install, stop and start, the KNX
// gateway, services restart, reboot, the database restore and wipe, the web page firewall, the halt
// of Tools > Scripts, and what the three wizards share (their dialog, the logic channel's short form
// and the chunked download). Every shell line sent here is a fixed text: nothing from the project,
// the user or the network goes into one.
//
// Every command tells the user how it ended: the server's answer (or "Done" when it printed nothing),
// or the error; the logic install shows its own end on the progress window instead.
//
// env: {QT, desk (zelDesk), console (zelConsole), channel (LogicChannel), loader() (the loader window),
// trigger(name, args), alert(text), info(text), error(text), translate(text), $ (jQuery), document,
// keys() (the page's key store)}
function ServerMaintenance(env) {
  this.env = env;
  this.wizard = null;
}

ServerMaintenance.CONNECTION_REQUIRED = 'A server connection is required to use this function!';
ServerMaintenance.WIZARD_CONNECTION_REQUIRED = 'Connection to the server required!';
ServerMaintenance.SCRIPTS = '/home/halvec/www-config/http/sh/';
ServerMaintenance.SERVICES = '/etc/init.d/halvec_services';
ServerMaintenance.INSTALL_LIMIT_MS = 20 * 60 * 1000;
ServerMaintenance.DATABASE_LIMIT_MS = 10 * 60 * 1000;
ServerMaintenance.LOGIC_UID = '999997';
ServerMaintenance.STOP_LOGIC = '-stop mono | kill $(pidof mono)';
ServerMaintenance.START_LOGIC = '-start mono';
ServerMaintenance.DONE = 'Done';
ServerMaintenance.FAILED = 'Failed: ';
ServerMaintenance.ANSWER_MAX = 2000;

// The firewall line that closes the web page, then the one that opens it again.
ServerMaintenance.CLOSE_WEB_PAGE = 'systemctl enable --now ufw; echo y | ufw enable; ufw delete allow 80; ' +
  'ufw delete allow 8080; ufw delete allow 443; systemctl enable --now firewalld; ' +
  'firewall-cmd --zone=trusted --change-interface=eth0 --permanent;' +
  ['8080', '80', '443'].map(function (port) {
    return ' firewall-cmd --permanent --add-rich-rule=\'rule family="ipv4" port port="' + port +
      '" protocol="tcp" reject\' --zone=trusted;';
  }).join('') + ' firewall-cmd --reload';
ServerMaintenance.OPEN_WEB_PAGE = 'systemctl enable --now ufw; echo y | ufw enable; ufw allow 80; ufw allow 8080; ' +
  'ufw allow 443; systemctl disable --now firewalld';

// The database restore and wipe as bash here-documents; the closing word ends its own line, so the
// console queue's wrapping around the text leaves it intact.
ServerMaintenance.databaseScript = function (wipe) {
  var logic = '/sftp/zelweb/www/http/logic/';
  var ardo = [
    'for f in ardo.db bh.data.ardo.retain bh.data.ardo; do',
    '  rm -f "$DB/$f"',
    '  cp "$DB/restore/$f.orig" "$DB/$f"',
    'done'
  ];
  var clean = [
    'echo "$(date \'+%Y-%m-%d %H:%M:%S\') [INFO] Cleaning ardo files and user databases..." >&2',
    'rm -f ' + logic + 'plugins/*/config/*.sqlite',
    'find ' + logic + 'data/ -mindepth 1 -delete 2>/dev/null',
    'rm -rf ' + logic + 'userDatabase ' + logic + 'PluginDBs',
    'mkdir -p ' + logic + 'userDatabase ' + logic + 'PluginDBs 2>/dev/null',
    'chown halvec:halvec ' + logic + 'userDatabase ' + logic + 'PluginDBs 2>/dev/null'
  ];
  var firebird = [
    'FB_START=',
    'if [ -e /etc/init.d/firebird2.0-super ]; then',
    '  /etc/init.d/firebird2.0-super stop',
    '  FDB="$DB"; FB_START="/etc/init.d/firebird2.0-super start"',
    'elif [ -e /etc/init.d/firebird2.5-super ]; then',
    '  /etc/init.d/firebird2.5-super stop',
    '  FDB=/home/halvec/fdb; FB_START="/etc/init.d/firebird2.5-super start"',
    'elif [ -e /lib/systemd/system/firebird3.0.service ]; then',
    '  systemctl stop firebird3.0',
    '  FDB=/home/halvec/fdb; FB_START="systemctl start firebird3.0"',
    'else',
    '  echo "Firebird not found"',
    'fi',
    'if [ -n "$FB_START" ]; then',
    '  cp "$FDB/bh.data.default" "$FDB/bh.data"',
    '  chown firebird:firebird "$FDB/bh.data"',
    '  chmod 755 "$FDB/bh.data"',
    'fi'
  ];
  var lines = ['bash <<\'ZEL_SCRIPT_END\'', 'DB=/home/halvec/zel/bin/data/db', ServerMaintenance.SERVICES + ' stop'];
  lines = wipe ? lines.concat(firebird, ardo, clean) : lines.concat(ardo, firebird);
  return lines.concat(['if [ -n "$FB_START" ]; then $FB_START; fi', ServerMaintenance.SERVICES + ' start',
    'ZEL_SCRIPT_END', '']).join('\n');
};

// The entries: a console line (with its limit and progress window), a guardian line, or a host command;
// `name` heads the message of its end. `quiet`: nothing shown when it went well (the KNX gateway's
// start reopens the server window); `leaves`: the server goes away, so a dropped connection or no
// answer is the end expected.
ServerMaintenance.ENTRIES = {
  install_stable_logic: { console: ServerMaintenance.SCRIPTS + 'halvec_logic_update', limit: ServerMaintenance.INSTALL_LIMIT_MS,
    install: true, title: 'Installing', label: 'Installing stable version...' },
  install_beta_logic: { console: ServerMaintenance.SCRIPTS + 'halvec_logic_beta', limit: ServerMaintenance.INSTALL_LIMIT_MS,
    install: true, title: 'Installing', label: 'Installing beta version...' },
  stop_logic: { name: 'Stop logic', guardian: ServerMaintenance.STOP_LOGIC },
  start_logic: { name: 'Start logic', guardian: ServerMaintenance.START_LOGIC },
  startknxgateway: { name: 'Start KNX gateway', desk: 'ZELStartKNXGateway', quiet: true },
  stopknxgateway: { name: 'Stop KNX gateway', desk: 'ZELStopKNXGateway' },
  services_restart: { name: 'Services restart', console: ServerMaintenance.SERVICES + ' restart' },
  device_reboot: { name: 'Reboot', console: 'reboot', leaves: true },
  restore_database: { name: 'Restore database', console: ServerMaintenance.databaseScript(false), limit: ServerMaintenance.DATABASE_LIMIT_MS },
  delete_all_data: { name: 'Delete all data', console: ServerMaintenance.databaseScript(true), limit: ServerMaintenance.DATABASE_LIMIT_MS },
  disable_web_page: { name: 'Disable web page (8080)', console: ServerMaintenance.CLOSE_WEB_PAGE, title: 'Disabling',
    label: 'Disabling server web page...' },
  enable_web_page: { name: 'Enable web page (8080)', console: ServerMaintenance.OPEN_WEB_PAGE, title: 'Enabling',
    label: 'Enabling server web page...' },
  shutdown: { name: 'shutdown', execute: ['sync', 'sudo shutdown -h now'], anyState: true, leaves: true }
};

ServerMaintenance.prototype.tr = function (text) {
  return this.env.translate ? this.env.translate(text) : text;
};

ServerMaintenance.prototype.connected = function () {
  try {
    return this.env.QT.zel.isConnect() === true;
  } catch (e) {
    return false;
  }
};

ServerMaintenance.prototype.loader = function () {
  var l = this.env.loader ? this.env.loader() : undefined;
  return l && l.$el ? l : undefined;
};

// Runs a menu entry by its command; false when it is not one of them or cannot run.
ServerMaintenance.prototype.run = function (command) {
  var entry = Object.prototype.hasOwnProperty.call(ServerMaintenance.ENTRIES, command) ? ServerMaintenance.ENTRIES[command] : null;
  if (!entry) {
    console.warn('maintenance: unknown command ' + command);
    return false;
  }
  if (!entry.anyState && !this.connected()) {
    this.env.alert(this.tr(ServerMaintenance.CONNECTION_REQUIRED));
    return false;
  }
  var self = this;
  var done = function (output) { self.answered(command, entry, output); };
  var failed = function (why) { self.failed(command, entry, why); };
  if (entry.console) this.runConsole(command, entry);
  else if (entry.guardian) {
    this.env.desk.ZELGuardian(entry.guardian, function (answer) { done(answer && answer.status); }, failed);
  } else if (entry.desk) this.env.desk[entry.desk](function () { done(''); }, failed);
  else if (entry.execute) this.runExecute(command, entry, entry.execute.slice());
  return true;
};

// The end of a command that went well: its name, "Done" and what the server printed (the end of it).
ServerMaintenance.prototype.answered = function (command, entry, output) {
  var text = output === undefined || output === null ? '' : String(output).trim();
  console.log('maintenance: ' + command + ' answered: ' + text);
  if (entry.quiet) return;
  if (text.length > ServerMaintenance.ANSWER_MAX) text = '\u2026' + text.slice(text.length - ServerMaintenance.ANSWER_MAX);
  this.env.info(this.tr(entry.name) + ': ' + this.tr(ServerMaintenance.DONE) + (text ? '\n' + text : ''));
};

ServerMaintenance.prototype.failed = function (command, entry, why) {
  var text = why === undefined || why === null || why === '' ? 'no answer' : String(why);
  console.error('maintenance: ' + command + ' failed: ' + text);
  if (entry.leaves && /^(disconnected|timed out|timeout)/.test(text)) return this.answered(command, entry, '');
  this.env.error(this.tr(entry.name) + ': ' + this.tr(ServerMaintenance.FAILED) + text);
};

ServerMaintenance.prototype.runConsole = function (command, entry) {
  var self = this;
  if (entry.title) this.openProgress(entry.title, entry.label);
  this.env.console(entry.console, function (answer) {
    var output = answer && answer.status ? String(answer.status) : '';
    var error = answer && answer.error ? String(answer.error) : '';
    if (entry.install) {
      if (error) console.error('maintenance: ' + command + ' failed: ' + error);
      self.finishProgress(output.trim().length > 0 ? 'Installation complete!' : 'Installation failed!');
      return;
    }
    if (entry.title) self.closeProgress();
    if (error) self.failed(command, entry, error);
    else self.answered(command, entry, output);
  }, entry.limit);
};

// Shell lines through execute, each after the previous one answered (a failure answers "").
ServerMaintenance.prototype.runExecute = function (command, entry, lines) {
  var self = this;
  var line = lines.shift();
  if (line === undefined) return this.answered(command, entry, '');
  this.env.desk.ZELExecute(line, function (reply) {
    console.log('maintenance: ' + line + ' answered: ' + reply);
    self.runExecute(command, entry, lines);
  });
};

// ---- the progress window ---------------------------------------------------------------------

ServerMaintenance.prototype.openProgress = function (title, label, type) {
  this.env.trigger(Topics.EVENT_LOAD_BEGIN, type ? [this.tr(title), type] : [this.tr(title)]);
  var l = this.loader();
  if (l) l.label(this.tr(label));
};

ServerMaintenance.prototype.finishProgress = function (label) {
  var l = this.loader();
  if (l) l.finish(this.tr(label));
};

ServerMaintenance.prototype.closeProgress = function () {
  this.env.trigger(Topics.EVENT_LOAD_END);
};

ServerMaintenance.prototype.progress = function (fraction) {
  var l = this.loader();
  if (l) l.progress(fraction * 100);
};

// ---- what the wizards share ------------------------------------------------------------------

// Opens a wizard (a constructor taking this object) unless another is open or there is no
// connection; answers the wizard or null.
ServerMaintenance.prototype.openWizard = function (Wizard) {
  if (!this.connected()) {
    this.env.alert(this.tr(ServerMaintenance.WIZARD_CONNECTION_REQUIRED));
    return null;
  }
  if (this.wizard) this.wizard.close();
  var w = new Wizard(this);
  this.wizard = w;
  w.open();
  return w;
};

ServerMaintenance.prototype.wizardClosed = function (w) {
  if (this.wizard === w) this.wizard = null;
};

// A dialog for a wizard: {title, width, minWidth, cls, buttons: [{text, cls, click}], close()}; its
// element is removed when it closes.
ServerMaintenance.prototype.dialog = function ($content, opts) {
  var $ = this.env.$;
  var self = this;
  $content.addClass('zm-mt ' + (opts.cls || '')).appendTo(this.env.document.body);
  $content.dialog({
    autoOpen: true, modal: true, resizable: false, closeOnEscape: true, title: this.tr(opts.title),
    width: opts.width || opts.minWidth || 'auto', minWidth: opts.minWidth, dialogClass: 'zm-mt-dialog',
    buttons: (opts.buttons || []).map(function (b) {
      return { text: self.tr(b.text), 'class': b.cls, click: b.click };
    }),
    close: function () {
      try {
        if (opts.close) opts.close();
      } finally {
        $content.dialog('destroy').remove();
      }
    }
  });
  return $content;
};

// A short-form conversation with a logic service plugin through the page's one logic channel helper;
// `onAnswer(message)` hears each decoded answer until the next conversation starts.
ServerMaintenance.prototype.ask = function (plugin, cmd, args, onAnswer) {
  return this.env.channel.talk({ plugin: plugin, cmd: cmd, args: args, short: true,
    onAnswer: function (command, message) { onAnswer(message); } });
};

// Writes a request that expects no answer (nothing is sent while disconnected).
ServerMaintenance.prototype.send = function (plugin, cmd, args) {
  this.env.desk.sendParameterValue(ServerMaintenance.LOGIC_UID, 'string', this.env.channel.shortRequest(plugin, cmd, args));
};

// A chunked download into `path`. opts: {title (the progress window's bar text), status(text),
// mismatch (the MD5 failure text)}. `take(message)` handles one chunk answer and answers true once
// the download has ended (written, or failed).
ServerMaintenance.prototype.download = function (path, opts) {
  return new ServerMaintenance.ChunkedDownload(this, path, opts);
};

ServerMaintenance.ChunkedDownload = function (owner, path, opts) {
  this.owner = owner;
  this.path = path;
  this.opts = opts;
  this.chunks = Object.create(null);
  this.done = false;
  owner.openProgress(opts.title, 'Downloading...', 'bar');
  opts.status(owner.tr('Downloading...'));
};

ServerMaintenance.DOWNLOAD_FAILED = 'Download failed!';

ServerMaintenance.ChunkedDownload.prototype.take = function (m) {
  if (this.done || !m || typeof m !== 'object') return this.done;
  var index = Number(m.index);
  if (m.index === undefined || m.index === null || m.index === '' || !Number.isInteger(index) || index < 0) {
    return this.fail('chunk index ' + JSON.stringify(m.index) + ' is not a whole number');
  }
  var bytes;
  try {
    bytes = atob(String(m.data === undefined || m.data === null ? '' : m.data));
  } catch (e) {
    return this.fail('chunk ' + index + ' is not Base64');
  }
  this.chunks[index] = bytes;
  var pos = Number(m.pos);
  var tot = Number(m.tot);
  if (tot > 0 && isFinite(pos)) this.owner.progress(Math.max(0, Math.min(1, pos / tot)));
  if (m.end === true || m.end === 'true') return this.finish(index, m.md5);
  return false;
};

// Joins the chunks in index order; the indices must run without a gap from the first (0 or 1) to the last.
ServerMaintenance.ChunkedDownload.prototype.finish = function (last, md5) {
  var indices = Object.keys(this.chunks).map(Number).sort(function (a, b) { return a - b; });
  var first = indices[0];
  if (first > 1) return this.fail('chunk ' + (first - 1) + ' is missing');
  if (indices[indices.length - 1] !== last) return this.fail('chunks arrived after the last one');
  var parts = [];
  for (var i = first; i <= last; i++) {
    if (!(i in this.chunks)) return this.fail('chunk ' + i + ' is missing');
    parts.push(this.chunks[i]);
  }
  this.chunks = Object.create(null);
  var owner = this.owner;
  var desk = owner.env.desk;
  try {
    desk.writeFileAbsoluteFromBase64(this.path, btoa(parts.join('')));
  } catch (e) {
    return this.fail(e && e.message ? e.message : String(e));
  }
  this.done = true;
  owner.closeProgress();
  if (md5 !== undefined && md5 !== null && md5 !== '') {
    var want = String(md5).toUpperCase();
    var got = String(desk.MD5file(this.path) || '').toUpperCase();
    if (got !== want) {
      owner.env.error(owner.tr(this.opts.mismatch) + '\n' + want + '\n' + got);
      this.opts.status(owner.tr('MD5 error!'));
      return true;
    }
  }
  this.opts.status(owner.tr('Download complete'));
  return true;
};

ServerMaintenance.ChunkedDownload.prototype.fail = function (why) {
  this.done = true;
  this.chunks = Object.create(null);
  console.error('maintenance: download of ' + this.path + ' failed: ' + why);
  this.owner.closeProgress();
  this.owner.env.error(this.owner.tr(ServerMaintenance.DOWNLOAD_FAILED) + '\n' + why);
  this.opts.status(this.owner.tr(ServerMaintenance.DOWNLOAD_FAILED));
  return true;
};

ServerMaintenance.prototype.destroy = function () {
  if (this.wizard) this.wizard.close();
};

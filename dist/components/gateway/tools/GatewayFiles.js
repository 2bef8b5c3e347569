// Files kept inside gateway parameters as the Base64 of the file's own bytes: the KNX Secure keyring,
// the SNMP MIB module and the OCPP server certificate. A file row takes a file from its button (the
// host's file dialog) or dropped on it, shows its state and, where it has one, a remove button.
var GatewayFiles = {
  NS: '.gatewayfiles',
  FILES: {
    'knx3/keysFile': { title: 'Select KNX Secure keyring file', filter: 'KNX Secure keyring (*.knxkeys)',
      loaded: 'Keyring loaded', readFailed: 'Failed to read keyring file: ' },
    'snmp/mibFile': { title: 'Select MIB file', filter: 'MIB files (*.mib *.my)', loaded: 'MIB loaded',
      readFailed: 'Failed to read MIB file: ', invalid: 'The selected file is not a valid MIB file.', accept: 'mib' },
    'ocpp/tlsCertPfx': { title: 'Select PFX certificate', filter: 'PKCS#12 certificate (*.pfx *.p12)', loaded: 'Certificate loaded',
      readFailed: 'Failed to read certificate file: ', invalid: 'The selected file is not a valid PFX certificate.', accept: 'pfx' }
  },
  panel: undefined,
  names: {},

  // Base64 of a byte array.
  base64: function (bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  },

  // The Base64 part of a data URL, else undefined.
  fromDataUrl: function (url) {
    var m = /^data:[^,]*;base64,([\s\S]*)$/.exec(String(url || ''));
    return m ? m[1].replace(/\s+/g, '') : undefined;
  },

  // A MIB module: "DEFINITIONS", "::=" and "BEGIN" with only white space between them.
  isMib: function (b64) {
    var text;
    try { text = atob(b64); } catch (e) { return false; }
    return /DEFINITIONS\s*::=\s*BEGIN/.test(text);
  },

  // A PKCS#12 file is a DER sequence, whose Base64 begins with "M".
  isPfx: function (b64) { return String(b64).charAt(0) === 'M'; },

  accepts: function (spec, b64) {
    if (spec.accept === 'mib') return GatewayFiles.isMib(b64);
    if (spec.accept === 'pfx') return GatewayFiles.isPfx(b64);
    return true;
  },

  translate: function (text) { return GatewayFiles.panel ? GatewayFiles.panel.t(text) : text; },
  tools: function () { return (GatewayFiles.panel && GatewayFiles.panel.env.tools) || {}; },

  // Stores a file's Base64 in the parameter when its content is accepted; answers whether it was.
  store: function (key, b64, name) {
    var spec = GatewayFiles.FILES[key], panel = GatewayFiles.panel;
    if (!spec || !panel || !panel.node) return false;
    if (!GatewayFiles.accepts(spec, b64)) {
      var tools = GatewayFiles.tools();
      if (tools.alert) tools.alert(GatewayFiles.translate(spec.invalid));
      return false;
    }
    panel.setParameter(key, b64);
    GatewayFiles.names[key] = name === undefined ? '' : String(name);
    GatewayFiles.show(key);
    if (key === 'knx3/keysFile' && window.GatewayKeyring) GatewayKeyring.check();
    return true;
  },

  remove: function (key) {
    var panel = GatewayFiles.panel;
    if (!panel || !panel.node) return;
    panel.setParameter(key, '');
    delete GatewayFiles.names[key];
    GatewayFiles.show(key);
    if (key === 'knx3/keysFile' && window.GatewayKeyring) GatewayKeyring.check();
  },

  // The host's file dialog, then the file's bytes through the host (never read as text).
  choose: function (key) {
    var spec = GatewayFiles.FILES[key], tools = GatewayFiles.tools();
    var desk = tools.desk ? tools.desk() : undefined;
    if (!desk || typeof desk.getOpenFileName !== 'function') return Promise.resolve(false);
    return Promise.resolve(desk.getOpenFileName(GatewayFiles.translate(spec.title), '', spec.filter)).then(function (path) {
      if (!path) return false;
      var b64 = GatewayFiles.fromDataUrl(tools.dataUrl ? tools.dataUrl(String(path)) : '');
      if (b64 === undefined) { console.warn(spec.readFailed + String(path)); return false; }
      return GatewayFiles.store(key, b64, String(path).split('/').pop());
    }, function (e) {
      console.warn(spec.readFailed + (e && e.message ? e.message : e));
      return false;
    });
  },

  // A dropped file's bytes.
  drop: function (key, file) {
    var spec = GatewayFiles.FILES[key];
    if (!file) return Promise.resolve(false);
    return new Promise(function (resolve) {
      var reader = new FileReader();
      reader.onload = function () { resolve(GatewayFiles.store(key, GatewayFiles.base64(new Uint8Array(reader.result)), file.name)); };
      reader.onerror = function () { console.warn(spec.readFailed + String(file.name)); resolve(false); };
      reader.readAsArrayBuffer(file);
    });
  },

  row: function (key) {
    var panel = GatewayFiles.panel;
    return panel ? panel.$container().find('[zel-gw-file="' + key + '"]') : $();
  },

  show: function (key) {
    var panel = GatewayFiles.panel, spec = GatewayFiles.FILES[key];
    if (!panel || !panel.node || !spec) return;
    var loaded = !!panel.node.data.getParamVal(key);
    var $row = GatewayFiles.row(key);
    var $state = $row.find('[zel-gw-role="file-state"]').text(GatewayFiles.translate(loaded ? spec.loaded : 'No file loaded'));
    if (loaded && GatewayFiles.names[key]) $state.attr('title', GatewayFiles.names[key]);
    else $state.removeAttr('title');
    $row.find('[zel-gw-role="file-remove"]').prop('hidden', !loaded);
  },

  bind: function (panel, $c) {
    GatewayFiles.panel = panel;
    GatewayFiles.names = {};
    var ns = GatewayPanel.NS;
    $c.find('[zel-gw-file]').each(function () {
      var $row = $(this), key = $row.attr('zel-gw-file');
      if (!GatewayFiles.FILES[key]) return;
      $row.find('[zel-gw-role="file-choose"]').on('click' + ns, function () { GatewayFiles.choose(key); });
      $row.find('[zel-gw-role="file-remove"]').on('click' + ns, function () { GatewayFiles.remove(key); });
      $row.on('dragenter' + ns + ' dragover' + ns, function (e) {
        e.preventDefault();
        $row.addClass('gw-drag-over');
      }).on('dragleave' + ns, function () {
        $row.removeClass('gw-drag-over');
      }).on('drop' + ns, function (e) {
        e.preventDefault();
        $row.removeClass('gw-drag-over');
        var dt = e.originalEvent && e.originalEvent.dataTransfer;
        if (dt && dt.files && dt.files.length) GatewayFiles.drop(key, dt.files[0]);
      });
    });
  },

  refresh: function () {
    Object.keys(GatewayFiles.FILES).forEach(GatewayFiles.show);
  },

  destroy: function () {
    GatewayFiles.panel = undefined;
    GatewayFiles.names = {};
  }
};

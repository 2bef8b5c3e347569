// The KNX Secure keyring password, checked against the keyring's signature 400 ms after the last key
// stroke: a mismatch marks the field invalid; a keyring that cannot be read, has no root or no
// signature leaves it unmarked. The keyring is never decrypted; a keyring with a DOCTYPE is not read.
var GatewayKeyring = {
  KEY: 'knx3/keysFile',
  PASSWORD: 'knx3/keyring-password',
  SALT: '1.keyring.ets.knx.org',
  ITERATIONS: 65536,
  WAIT: 400,
  panel: undefined,
  timer: undefined,
  run: 0,

  utf8: function (text) { return new TextEncoder().encode(String(text)); },

  // Latin-1 bytes; a character beyond it becomes "?".
  latin1: function (text) {
    var s = String(text), out = new Uint8Array(s.length);
    for (var i = 0; i < s.length; i++) { var c = s.charCodeAt(i); out[i] = c < 256 ? c : 0x3f; }
    return out;
  },

  // A string as its UTF-8 length in 7-bit groups (low group first) followed by its bytes.
  writeString: function (out, text) {
    var bytes = GatewayKeyring.utf8(text), n = bytes.length;
    do {
      var b = n & 0x7f;
      n = Math.floor(n / 128);
      out.push(n > 0 ? b | 0x80 : b);
    } while (n > 0);
    for (var i = 0; i < bytes.length; i++) out.push(bytes[i]);
  },

  // 0x01, the local name, the attributes but Signature and xmlns by local name, the children, 0x02.
  canonical: function (out, el) {
    out.push(1);
    GatewayKeyring.writeString(out, el.localName);
    var attrs = Array.prototype.filter.call(el.attributes, function (a) {
      return a.localName !== 'Signature' && a.name !== 'xmlns' && a.prefix !== 'xmlns';
    }).sort(function (a, b) { return a.localName < b.localName ? -1 : a.localName > b.localName ? 1 : 0; });
    attrs.forEach(function (a) {
      GatewayKeyring.writeString(out, a.localName);
      GatewayKeyring.writeString(out, a.value);
    });
    Array.prototype.forEach.call(el.children, function (child) { GatewayKeyring.canonical(out, child); });
    out.push(2);
  },

  // The keyring's root element with a signature, else undefined (not XML, a DOCTYPE, no signature).
  root: function (b64) {
    var bytes;
    try {
      var s = atob(String(b64));
      bytes = new Uint8Array(s.length);
      for (var i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
    } catch (e) { return undefined; }
    var text = new TextDecoder('utf-8').decode(bytes);
    if (/<!DOCTYPE/i.test(text)) return undefined;
    var doc = new DOMParser().parseFromString(text, 'application/xml');
    var root = doc.documentElement;
    if (!root || doc.getElementsByTagName('parsererror').length) return undefined;
    if (!root.hasAttribute('Signature')) return undefined;
    return root;
  },

  base64: function (bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
    return btoa(s);
  },

  // Resolves true when the password matches, false when not, undefined when nothing can be said.
  verify: function (password, keyring, subtle) {
    var root = GatewayKeyring.root(keyring);
    if (!root || !password || !subtle) return Promise.resolve(undefined);
    var salt = GatewayKeyring.utf8(GatewayKeyring.SALT);
    return subtle.importKey('raw', GatewayKeyring.latin1(password), 'PBKDF2', false, ['deriveBits']).then(function (key) {
      return subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: salt, iterations: GatewayKeyring.ITERATIONS }, key, 128);
    }).then(function (hash) {
      // the element tree first, then the password hash (as keyring files are signed)
      var out = [];
      GatewayKeyring.canonical(out, root);
      GatewayKeyring.writeString(out, GatewayKeyring.base64(new Uint8Array(hash)));
      return subtle.digest('SHA-256', new Uint8Array(out));
    }).then(function (digest) {
      return GatewayKeyring.base64(new Uint8Array(digest).subarray(0, 16)) === root.getAttribute('Signature');
    });
  },

  field: function () {
    var panel = GatewayKeyring.panel;
    return panel ? panel.$container().find('[zel-manager-id="' + GatewayKeyring.PASSWORD + '"]') : $();
  },

  // Checks now; the field is marked by the answer of the latest check only.
  check: function () {
    var panel = GatewayKeyring.panel;
    if (!panel || !panel.node) return Promise.resolve(undefined);
    var gw = panel.node.data, tools = panel.env.tools || {};
    var password = gw.getParamVal(GatewayKeyring.PASSWORD), keyring = gw.getParamVal(GatewayKeyring.KEY);
    var run = ++GatewayKeyring.run, $f = GatewayKeyring.field();
    var subtle = tools.subtle || (window.crypto && window.crypto.subtle);
    return GatewayKeyring.verify(password ? String(password) : '', keyring ? String(keyring) : '', subtle).then(function (ok) {
      if (run === GatewayKeyring.run) $f.toggleClass('zm-invalid', ok === false);
      return ok;
    }, function (e) {
      console.warn('keyring check failed: ' + (e && e.message ? e.message : e));
      if (run === GatewayKeyring.run) $f.removeClass('zm-invalid');
      return undefined;
    });
  },

  later: function () {
    var tools = (GatewayKeyring.panel && GatewayKeyring.panel.env.tools) || {};
    var clear = tools.clearTimeout || clearTimeout, set = tools.setTimeout || setTimeout;
    if (GatewayKeyring.timer !== undefined) clear(GatewayKeyring.timer);
    GatewayKeyring.timer = set(function () { GatewayKeyring.timer = undefined; GatewayKeyring.check(); }, GatewayKeyring.WAIT);
  },

  bind: function (panel, $c) {
    GatewayKeyring.panel = panel;
    $c.find('[zel-manager-id="' + GatewayKeyring.PASSWORD + '"]').on('input' + GatewayPanel.NS, GatewayKeyring.later);
  },

  refresh: function (gw) {
    if (gw && gw.getProtocol() === 'knx3') GatewayKeyring.check();
  },

  destroy: function () {
    var tools = (GatewayKeyring.panel && GatewayKeyring.panel.env.tools) || {};
    if (GatewayKeyring.timer !== undefined) (tools.clearTimeout || clearTimeout)(GatewayKeyring.timer);
    GatewayKeyring.timer = undefined;
    GatewayKeyring.run++;
    GatewayKeyring.panel = undefined;
  }
};

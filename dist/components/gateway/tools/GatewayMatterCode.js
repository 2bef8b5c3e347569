// The Matter bridge's commissioning code: "Get QR" and "Reset QR" ask the server's Matter plugin over
// the logic channel; the QR picture (kept only as a data:image/ URL) and the manual pairing code are
// stored in the gateway and shown; "Save QR" writes the picture as a PNG through the host; "Manage
// devices" opens the Matter devices editor (js/Presenter/VoiceEditor.js) on the gateway.
var GatewayMatterCode = {
  PLUGIN: 'Matter',
  panel: undefined,
  state: { loading: false, error: '' },

  translate: function (text) { return GatewayMatterCode.panel ? GatewayMatterCode.panel.t(text) : text; },
  tools: function () { return (GatewayMatterCode.panel && GatewayMatterCode.panel.env.tools) || {}; },
  gateway: function () { var p = GatewayMatterCode.panel; return p && p.node ? p.node.data : undefined; },

  // 11 digits as 4-3-4, 21 as 4-3-4-5-5, joined by " - "; any other code as it is.
  groups: function (code) {
    var c = String(code === undefined || code === null ? '' : code), sizes;
    if (/^\d{11}$/.test(c)) sizes = [4, 3, 4];
    else if (/^\d{21}$/.test(c)) sizes = [4, 3, 4, 5, 5];
    else return [c];
    var out = [], at = 0;
    sizes.forEach(function (n) { out.push(c.substr(at, n)); at += n; });
    return out;
  },

  isImage: function (url) { return typeof url === 'string' && url.indexOf('data:image/') === 0; },

  // The error text of an answer's `error`: a text, an object's message, else its JSON.
  errorText: function (e) {
    if (typeof e === 'string') return e;
    if (e && typeof e === 'object' && e.message !== undefined && e.message !== null) return String(e.message);
    return JSON.stringify(e);
  },

  // Into the gateway that asked, also when the panel shows another one by now.
  store: function (node, qr, code) {
    var panel = GatewayMatterCode.panel;
    if (panel && panel.node === node) {
      panel.setParameter('matter/qr', qr);
      panel.setParameter('matter/pairingCode', code);
      return;
    }
    [['matter/qr', qr], ['matter/pairingCode', code]].forEach(function (kv) {
      if (node.data.setParamVal(kv[0], kv[1]) !== 0) node.data.addParamVal(kv[0], kv[1]);
    });
  },

  answer: function (node, command, m) {
    var s = GatewayMatterCode.state;
    s.loading = false;
    s.error = '';
    if (m.error !== undefined && m.error !== null && m.error !== false) {
      s.error = GatewayMatterCode.errorText(m.error);
    } else if (command === 'qr') {
      var qr = GatewayMatterCode.isImage(m.qr) ? m.qr : '';
      if (m.qr && !qr) console.warn('Matter: the QR answer is not an image');
      GatewayMatterCode.store(node, qr, m.pairingCode === undefined || m.pairingCode === null ? '' : String(m.pairingCode));
    } else if (m.reset !== undefined) {
      GatewayMatterCode.store(node, '', '');
    } else {
      s.error = m.message === undefined || m.message === null ? _D('Unexpected answer') : String(m.message);
    }
    GatewayMatterCode.show();
  },

  ask: function (cmd) {
    var gw = GatewayMatterCode.gateway(), tools = GatewayMatterCode.tools(), panel = GatewayMatterCode.panel;
    if (!gw || !tools.channel) return false;
    var node = panel.node;
    var a = panel.env.requests.matterAddress(gw);
    var channel = tools.channel;
    var talk = channel.talk({
      plugin: GatewayMatterCode.PLUGIN, cmd: cmd,
      args: { gateway: String(gw.UId), ip: a.ip, port: a.port, apiKey: a.apiKey },
      onAnswer: function (command, m) {
        try {
          GatewayMatterCode.answer(node, command, m);
        } catch (e) {
          console.error('Matter: ' + (e && e.message ? e.message : e));
        }
        channel.write('');
      }
    });
    if (!talk) return false;
    if (cmd === 'get_qr') {
      GatewayMatterCode.state.loading = true;
      GatewayMatterCode.state.error = '';
      GatewayMatterCode.show();
    }
    return true;
  },

  show: function () {
    var panel = GatewayMatterCode.panel, gw = GatewayMatterCode.gateway();
    if (!gw || gw.getProtocol() !== 'matter') return;
    var $s = panel.$container().find('.protocols[zel-manager-protocol="matter"]');
    var $view = $s.find('[zel-gw-role="matter-code"]').empty();
    var qr = gw.getParamVal('matter/qr'), code = gw.getParamVal('matter/pairingCode');
    qr = GatewayMatterCode.isImage(qr) ? qr : '';
    code = code === undefined || code === null ? '' : String(code);
    var s = GatewayMatterCode.state;
    if (s.loading) {
      $('<div class="gw-matter-loading">').text(_D('Loading...')).appendTo($view);
    } else if (s.error) {
      $('<div class="gw-matter-error">').text(s.error).appendTo($view);
    } else {
      if (qr) $('<img class="gw-matter-qr" alt="">').attr('src', qr).appendTo($view);
      if (code) {
        var $code = $('<div class="gw-matter-pairing">').appendTo($view);
        GatewayMatterCode.groups(code).forEach(function (g, i) {
          if (i) $code.append(document.createTextNode(' - '));
          $('<span class="gw-matter-group">').text(g).appendTo($code);
        });
      }
    }
    var none = !qr && !code;
    $s.find('[zel-gw-role="matter-save"]').prop('disabled', none);
    $s.find('[zel-gw-role="matter-reset"]').prop('disabled', none);
  },

  // The picture's width, height and RGBA bytes as the host's text "w,h,r,g,b,a,...".
  imageText: function (img, document) {
    var canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    var ctx = canvas.getContext('2d');
    ctx.drawImage(img, 0, 0);
    var data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    return canvas.width + ',' + canvas.height + ',' + Array.prototype.join.call(data, ',');
  },

  save: function () {
    var gw = GatewayMatterCode.gateway(), tools = GatewayMatterCode.tools();
    var desk = tools.desk ? tools.desk() : undefined;
    var qr = gw ? gw.getParamVal('matter/qr') : '';
    if (!GatewayMatterCode.isImage(qr) || !desk || typeof desk.writeFileAbsoluteFromImageData !== 'function') return Promise.resolve(false);
    return Promise.resolve(desk.getSaveFileName(_D('Save PNG'), '', 'PNG (*.png)')).then(function (path) {
      if (!path) return false;
      var file = /\.png$/i.test(path) ? String(path) : String(path) + '.png';
      return new Promise(function (resolve) {
        var img = new Image();
        img.onload = function () { resolve(desk.writeFileAbsoluteFromImageData(file, GatewayMatterCode.imageText(img, document))); };
        img.onerror = function () { console.warn('Matter: the QR picture cannot be drawn'); resolve(false); };
        img.src = qr;
      });
    });
  },

  bind: function (panel, $c) {
    GatewayMatterCode.panel = panel;
    GatewayMatterCode.state = { loading: false, error: '' };
    var ns = GatewayPanel.NS, $s = $c.find('.protocols[zel-manager-protocol="matter"]');
    $s.find('[zel-gw-role="matter-get"]').on('click' + ns, function () { GatewayMatterCode.ask('get_qr'); });
    $s.find('[zel-gw-role="matter-reset"]').on('click' + ns, function () { GatewayMatterCode.ask('reset_qr'); });
    $s.find('[zel-gw-role="matter-save"]').on('click' + ns, function () { GatewayMatterCode.save(); });
    $s.find('[zel-gw-role="matter-devices"]').on('click' + ns, function () { GatewayMatterCode.manageDevices(); });
  },

  // The Matter devices editor on this gateway; its tree is kept in matter/treeData.
  manageDevices: function () {
    var gw = GatewayMatterCode.gateway(), editor = window.voiceEditor;
    if (!gw || !editor) return false;
    window.matterControlGateway = gw;
    return !!editor.open(gw, 'matter', function () { if (window.matterControlGateway === gw) window.matterControlGateway = undefined; });
  },

  refresh: function () { GatewayMatterCode.show(); },

  destroy: function () { GatewayMatterCode.panel = undefined; }
};

// The socket of the page built by Make HTML: controls marked with `zelid` send their values as
// "change" messages and, once the socket opens, subscribe to their parameter; received values
// update them. The query parameters ip, port and retry override the host, the port and the
// reconnect delay in ms (no reconnect without retry).
var ZelPageSocket = (function () {
  'use strict';

  var PORT = '14001';

  function query(search, name) {
    var m = new RegExp('[?&]' + name + '=([^&#]*)').exec(search || '');
    return m ? decodeURIComponent(m[1].replace(/\+/g, ' ')) : null;
  }

  // 10.x, 127.x, 192.168.x and 172.16.x to 172.31.x.
  function isPrivate(host) {
    var m = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/.exec(String(host || ''));
    if (!m) return false;
    var a = Number(m[1]), b = Number(m[2]);
    return a === 10 || a === 127 || (a === 192 && b === 168) || (a === 172 && b >= 16 && b <= 31);
  }

  function address(loc) {
    var host = query(loc.search, 'ip') || loc.hostname;
    var port = query(loc.search, 'port') || PORT;
    if (!isPrivate(host) && String(loc.href).indexOf('/access/') >= 0) return 'wss://' + host + '/WebSocketService';
    return 'ws://' + host + ':' + port;
  }

  function isOn(value) {
    var v = String(value);
    return v.toLowerCase() === 'true' || v === '1';
  }

  function Socket(win) {
    this.win = win;
    this.doc = win.document;
    this.ws = null;
    var retry = Number(query(win.location.search, 'retry'));
    this.retry = retry > 0 ? retry : 0;
  }

  Socket.prototype.controls = function () {
    return Array.prototype.slice.call(this.doc.querySelectorAll('[zelid]'));
  };

  Socket.prototype.send = function (topic, payload) {
    if (!this.ws || this.ws.readyState !== 1) return false;
    this.ws.send(JSON.stringify({ topic: topic, payload: payload }));
    return true;
  };

  Socket.prototype.change = function (el, value) {
    return this.send('change', { parameterID: el.getAttribute('zelid'), value: String(value) });
  };

  Socket.prototype.connect = function () {
    var self = this;
    var ws = new this.win.WebSocket(address(this.win.location), ['binary', 'base64']);
    this.ws = ws;
    ws.onopen = function () {
      self.controls().forEach(function (el) {
        if (el.getAttribute('zeltype') !== 'pulse') self.send('subscribe', { parameterID: el.getAttribute('zelid') });
      });
    };
    ws.onmessage = function (event) { self.receive(event.data); };
    ws.onclose = function () {
      if (self.ws === ws) self.ws = null;
      if (self.retry) self.win.setTimeout(function () { self.connect(); }, self.retry);
    };
  };

  Socket.prototype.receive = function (data) {
    var m;
    try { m = JSON.parse(String(data)); } catch (e) { return; }
    if (!m || typeof m !== 'object' || m.parameterID === undefined) return;
    var id = String(m.parameterID);
    var $ = this.win.jQuery;
    this.controls().forEach(function (el) {
      if (el.getAttribute('zelid') !== id) return;
      var type = el.getAttribute('zeltype');
      if (el.tagName === 'SELECT') {
        el.value = isOn(m.value) ? 'TRUE' : 'FALSE';
        if ($ && $.fn.flipswitch) $(el).flipswitch('refresh');
      } else if (el.tagName === 'INPUT') {
        var n = parseInt(m.value, 10);
        if (isFinite(n)) el.value = String(n);
        if ($ && $.fn.slider) $(el).slider('refresh');
      } else if (type !== 'pulse' && type !== 'scenario') {
        el.textContent = m.value === undefined || m.value === null ? '' : String(m.value);
      }
    });
  };

  // Switches send on change, sliders on release, buttons on press.
  Socket.prototype.bind = function () {
    var self = this;
    var $ = this.win.jQuery;
    var on = function (type, selector, handler) {
      if ($) $(self.doc).on(type, selector, function () { handler(this); });
      else self.doc.addEventListener(type, function (e) { if (e.target.matches && e.target.matches(selector)) handler(e.target); });
    };
    on('change', 'select[zelid]', function (el) { self.change(el, el.value); });
    on($ && $.fn && $.fn.slider ? 'slidestop' : 'change', 'input[zelid]', function (el) { self.change(el, el.value); });
    on('click', 'button[zelid]', function (el) { self.change(el, '1'); });
  };

  function start(win) {
    var s = new Socket(win);
    s.bind();
    s.connect();
    return s;
  }

  if (typeof window !== 'undefined' && window.WebSocket && !window.zelPageSocketManual) {
    window.zelPageSocket = start(window);
  }

  return { address: address, isPrivate: isPrivate, isOn: isOn, Socket: Socket, start: start };
})();

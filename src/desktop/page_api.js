// The page API of window "main", injected before any page script: window.__HALVEC__.
//   invoke(name, args)        -> Promise of the command's result; rejected with the error text
//   listen(event, handler)    -> Promise of an unlisten function; handler gets {event, payload}
//   new Channel()             -> per-call channel: set .onmessage, pass it inside invoke's args
//   convertFileSrc(absPath)   -> the asset-protocol URL of a local file
// The host appends the call with this process's token, which every message carries: frames of other
// origins in the window can reach the message handler but not this closure.
(function (token) {
  'use strict';
  if (window.__HALVEC__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvec;
  const listeners = new Map();
  const channels = new Map();
  let nextId = 1;

  function invoke(name, args) {
    let text;
    try {
      text = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (!handler) return Promise.reject('the page API is not available here');
    return handler.postMessage({ token: token, cmd: String(name), args: text }).then(function (answer) {
      let reply;
      try {
        reply = typeof answer === 'string' ? JSON.parse(answer) : answer;
      } catch (e) {
        reply = null;
      }
      if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
      throw reply && typeof reply.error === 'string' ? reply.error : 'no answer';
    });
  }

  function listen(event, fn) {
    const name = String(event);
    const id = nextId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, fn);
    return Promise.resolve(function unlisten() {
      const set = listeners.get(name);
      if (set) set.delete(id);
    });
  }

  class Channel {
    constructor() {
      this.id = nextId++;
      this.onmessage = null;
      channels.set(this.id, this);
    }
    toJSON() {
      return { __channel__: this.id };
    }
  }

  function convertFileSrc(path) {
    return 'asset://localhost/' + encodeURIComponent(String(path));
  }

  // Called by the host with JSON-decoded arguments.
  function emit(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const fn of Array.from(set.values())) {
      try {
        fn({ event: event, payload: payload });
      } catch (e) {
        console.error(e);
      }
    }
  }
  function deliver(id, message) {
    const ch = channels.get(id);
    if (ch && typeof ch.onmessage === 'function') ch.onmessage(message);
  }

  const api = { invoke: invoke, listen: listen, Channel: Channel, convertFileSrc: convertFileSrc };
  Object.defineProperty(api, '__emit', { value: emit });
  Object.defineProperty(api, '__deliver', { value: deliver });
  Object.defineProperty(window, '__HALVEC__', { value: Object.freeze(api), enumerable: false });
})

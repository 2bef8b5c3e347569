// The page API of window "main", injected before any page script: window.__HALVEC__.
//   invoke(name, args, texts) -> Promise of the command's result; rejected with the error text. texts
//                                (optional): {key: string}, added to the args by the host, sent as they are
//                                (a large text, such as a project's, is not escaped into the args' JSON)
//   listen(event, handler)    -> Promise of an unlisten function; handler gets {event, payload}
//   new Channel()             -> per-call channel: set .onmessage, pass it inside invoke's args; it hears
//                                the host from the call until the call's answer (the host sends every
//                                message of a call before its answer, in one ordered queue)
//   convertFileSrc(absPath)   -> the asset-protocol URL of a local file
// The host appends the call with this process's token, which every message carries: frames of other
// origins in the window can reach the message handler but not this closure.
(function (token) {
  'use strict';
  if (window.__HALVEC__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvec;
  const listeners = new Map();
  const channels = new Map();  // id -> {channel, calls}: channels of the calls not yet answered
  let nextId = 1;
  let passed = null;  // channels met while one call's arguments are serialised

  function hold(list) {
    for (const ch of list) {
      const entry = channels.get(ch.id);
      if (entry) entry.calls++;
      else channels.set(ch.id, { channel: ch, calls: 1 });
    }
  }
  function release(list) {
    for (const ch of list) {
      const entry = channels.get(ch.id);
      if (entry && --entry.calls === 0) channels.delete(ch.id);
    }
  }

  function invoke(name, args, texts) {
    let text;
    const used = [];
    const outer = passed;
    passed = used;
    try {
      text = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    } finally {
      passed = outer;
    }
    const message = { token: token, cmd: String(name), args: text };
    if (texts !== undefined && texts !== null) {
      const plain = {};
      for (const key of Object.keys(texts)) plain[key] = String(texts[key]);
      message.texts = plain;
    }
    if (!handler) return Promise.reject('the page API is not available here');
    hold(used);
    let sent;
    try {
      sent = handler.postMessage(message);
    } catch (e) {
      release(used);
      return Promise.reject(String(e));
    }
    return Promise.resolve(sent).then(function (answer) {
      release(used);
      let reply;
      try {
        reply = typeof answer === 'string' ? JSON.parse(answer) : answer;
      } catch (e) {
        reply = null;
      }
      if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
      throw reply && typeof reply.error === 'string' ? reply.error : 'no answer';
    }, function (e) {
      release(used);
      throw e;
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
    }
    toJSON() {
      if (passed && !passed.includes(this)) passed.push(this);
      return { __channel__: this.id };
    }
  }

  function convertFileSrc(path) {
    return 'asset://localhost/' + encodeURIComponent(String(path));
  }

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
    const entry = channels.get(id);
    if (entry && typeof entry.channel.onmessage === 'function') entry.channel.onmessage(message);
  }
  // Called by the host with what it queued within one turn of its loop, in order:
  // ["e", event, payload] or ["c", id, message].
  function batch(calls) {
    for (const call of calls) {
      try {
        if (call[0] === 'e') emit(call[1], call[2]);
        else if (call[0] === 'c') deliver(call[1], call[2]);
      } catch (e) {
        console.error(e);
      }
    }
  }

  const api = { invoke: invoke, listen: listen, Channel: Channel, convertFileSrc: convertFileSrc };
  Object.defineProperty(api, '__batch', { value: batch });
  Object.defineProperty(window, '__HALVEC__', { value: Object.freeze(api), enumerable: false });
})

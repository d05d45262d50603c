// The app page's own world: the global through which the page calls the host. invoke() hands the call to the
// isolated bridge through a DOM event and waits for the bridge's answering event; the page sets __deliver to
// receive broadcasts, which the bridge hands over in a third event. A call's two events carry its id, a line
// break and the JSON text that the host takes or gave: the bridge passes that text on as it is, so a large
// argument or answer is serialised once, not again in each world. The host calls this with the names of the
// events (command_channel.cpp).
(function (names) {
  if (window.__QUILLPANE__) return;
  var pending = new Map();
  var next = 1;
  window.addEventListener(names.replyEvent, function (e) {
    if (typeof e.detail !== 'string') return;
    var cut = e.detail.indexOf('\n');
    var id = Number(e.detail.slice(0, cut));
    var waiting = cut > 0 && pending.get(id);
    if (!waiting) return;
    var reply;
    try { reply = JSON.parse(e.detail.slice(cut + 1)); } catch (err) { return; }
    pending.delete(id);
    if (reply.ok) waiting.resolve(reply.value); else waiting.reject(reply.error);
  });
  var shell = {};
  // The host's events, as the bridge hands them over: each goes to the dispatcher the page set as __deliver,
  // with the ids of its listeners. One that throws does not keep the next from running.
  window.addEventListener(names.deliverEvent, function (e) {
    var messages;
    try { messages = JSON.parse(e.detail); } catch (err) { return; }
    if (!Array.isArray(messages)) return;
    messages.forEach(function (m) {
      if (typeof shell.__deliver !== 'function') return;
      try { shell.__deliver(m.ids, m.event, m.payload); }
      catch (err) { setTimeout(function () { throw err; }, 0); }
    });
  });
  Object.defineProperty(shell, 'desktop', { value: true, enumerable: true });
  Object.defineProperty(shell, 'invoke', { enumerable: true, value: function (cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      var detail;
      try { detail = id + '\n' + JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }); }
      catch (err) { reject(String(err && err.message || err)); return; }
      pending.set(id, { resolve: resolve, reject: reject });
      window.dispatchEvent(new CustomEvent(names.requestEvent, { detail: detail }));
    });
  } });
  Object.defineProperty(window, '__QUILLPANE__', { value: shell, enumerable: false, configurable: false, writable: false });
})

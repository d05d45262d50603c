// The bridge, in an isolated world of the app page's top frame only: the one place that can post to the host's
// message handler. It passes each call of the page world on and dispatches the host's answer back, and hands the
// page world the host's events. The host calls this with the app's origin, the handler's name, the names of the
// three events and of its ask for events (command_channel.cpp).
(function (names) {
  if (window.top !== window || location.protocol + '//' + location.host !== names.origin) return;
  var handler = window.webkit.messageHandlers[names.handler];
  function answer(id, text) {
    window.dispatchEvent(new CustomEvent(names.replyEvent, { detail: id + '\n' + text }));
  }
  window.addEventListener(names.requestEvent, function (e) {
    if (typeof e.detail !== 'string') return;
    var cut = e.detail.indexOf('\n');
    var id = Number(e.detail.slice(0, cut));
    if (cut < 1 || !Number.isSafeInteger(id)) return;
    // The host checks the call's text itself.
    handler.postMessage(e.detail.slice(cut + 1))
      .then(function (text) { answer(id, text); },
            function (err) { answer(id, JSON.stringify({ ok: false, error: String(err && err.message || err) })); });
  });
  // The host's events: one ask for them is always open, and the host answers it once it has some, with their
  // JSON list. The page world runs their listeners while the event that carries them is dispatched, so the next
  // ask tells the host they ran. No script the host evaluates is involved, so they run with no user activation.
  function ask() {
    handler.postMessage(names.inbox).then(function (text) {
      window.dispatchEvent(new CustomEvent(names.deliverEvent, { detail: text }));
      ask();
    }, function () { setTimeout(ask, 100); });
  }
  ask();
})

// The bridge, in an isolated world of the app page's top frame only: the one place that can post to the host's
// message handler. It passes each call of the page world on and dispatches the host's answer back. The host
// calls this with the app's origin, the handler's name and the names of the two events (command_channel.cpp).
(function (names) {
  if (window.top !== window || location.protocol + '//' + location.host !== names.origin) return;
  function answer(id, text) {
    window.dispatchEvent(new CustomEvent(names.replyEvent, { detail: id + '\n' + text }));
  }
  window.addEventListener(names.requestEvent, function (e) {
    if (typeof e.detail !== 'string') return;
    var cut = e.detail.indexOf('\n');
    var id = Number(e.detail.slice(0, cut));
    if (cut < 1 || !Number.isSafeInteger(id)) return;
    // The host checks the call's text itself.
    window.webkit.messageHandlers[names.handler].postMessage(e.detail.slice(cut + 1))
      .then(function (text) { answer(id, text); },
            function (err) { answer(id, JSON.stringify({ ok: false, error: String(err && err.message || err) })); });
  });
})

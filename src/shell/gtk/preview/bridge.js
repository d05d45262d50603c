// The preview's host page, in a script world of its own: the user's document in its frame can neither see nor
// call any of this. It frames each document the host hands over, and batches the frame's console messages for
// the host, which passes them on to the app page: at most one batch per FLUSH_MS, the first line after a quiet
// spell at once.
(function () {
  if (window.top !== window || location.href !== 'quillpane-preview://frame/') return;
  var LIMIT = 200;
  var FLUSH_MS = 30;
  var handler = window.webkit.messageHandlers.quillpanePreview;
  var frame = null;
  var generation = 0;
  var pending = [];
  var dropped = 0;
  var timer = 0;
  var lastPost = -Infinity;

  function post(message) {
    handler.postMessage(JSON.stringify(message));
  }
  function flush() {
    timer = 0;
    if (pending.length > LIMIT) {
      dropped += pending.length - LIMIT;
      pending = pending.slice(-LIMIT);
    }
    if (pending.length || dropped) {
      post({ type: 'console', generation: generation, entries: pending, dropped: dropped });
      lastPost = performance.now();
    }
    pending = [];
    dropped = 0;
  }
  function isStrings(list) {
    if (!Array.isArray(list)) return false;
    for (var i = 0; i < list.length; i++) if (typeof list[i] !== 'string') return false;
    return true;
  }

  // Only the document framed now may report; a replaced one's queued messages come from another window.
  window.addEventListener('message', function (e) {
    if (!frame || e.source !== frame.contentWindow) return;
    var d = e.data;
    if (!d || typeof d !== 'object' || d.type !== 'quorvell-console') return;
    if (typeof d.method !== 'string' || !isStrings(d.args)) return;
    pending.push({ method: d.method, args: d.args, timestamp: typeof d.timestamp === 'number' ? d.timestamp : null });
    // Keep the backlog small during a flood: only the newest lines can ever be shown.
    if (pending.length >= 2 * LIMIT) {
      dropped += pending.length - LIMIT;
      pending = pending.slice(-LIMIT);
    }
    if (timer) return;
    var wait = Math.min(FLUSH_MS, lastPost + FLUSH_MS - performance.now());
    if (wait <= 0) flush();
    else timer = setTimeout(flush, wait);
  });

  window.__quillpanePreview = {
    // source: {url} of the document (a data: address for one with an opaque origin, else one of the preview's
    // own origin), or null for none.
    show: function (nextGeneration, sandbox, source) {
      if (timer) clearTimeout(timer);
      timer = 0;
      pending = [];
      dropped = 0;
      generation = nextGeneration;
      if (frame) frame.remove();
      frame = null;
      if (!source) return;
      var f = document.createElement('iframe');
      f.title = 'Live Preview';
      f.setAttribute('sandbox', sandbox);
      f.src = source.url;
      document.getElementById('box').appendChild(f);
      frame = f;
    },
    style: function (background, viewport) {
      var area = document.getElementById('area');
      var box = document.getElementById('box');
      area.setAttribute('data-background', background);
      area.classList.toggle('device', viewport !== null);
      box.style.width = viewport === null ? '' : viewport + 'px';
    },
  };

  if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', function () { post({ type: 'ready' }); });
  else post({ type: 'ready' });
})();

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

  // A document with an opaque origin runs in a frame of its own that starts as a small loader page. The loader
  // takes the document's text from this page and makes it its document through a javascript: address: the
  // engine parses it as a page it loaded (lines count from the document's first line, and its address is a
  // data: one, so error reports stay whole), with no round trip to the host and no address as long as the
  // document on the way. The document gets a window of its own, with nothing of the loader in it. One loader is
  // kept ready for the next document, and may be handed its text ahead ({text}) to run it later ({run}). A
  // user's page cannot reach it: another opaque origin, a sandbox that may only navigate itself, and the loader
  // takes messages from this page only.
  var LOADER = 'data:text/html,' + encodeURIComponent(
    '<script>addEventListener("message",function(e){var d=e.data;' +
      'if(e.source!==parent||!d||typeof d!=="object")return;' +
      'if(typeof d.text==="string")window.__quillpaneDocument=d.text;' +
      'if(d.run===true&&typeof window.__quillpaneDocument==="string")location.replace("javascript:__quillpaneDocument")});' +
      'addEventListener("load",function(){parent.postMessage("quillpane-loader","*")})</script>');
  // A replaced document stays on screen until the next one has loaded, never longer than HOLD_MS: the frames
  // swap in one paint, no white loader shows in between, and no paint of the swap falls between the hand-over
  // and the new document's start. All frames lie on top of each other, so a hidden one has the size it shows at.
  var HOLD_MS = 500;
  var HIDDEN = 'visibility:hidden';
  var spare = null;
  var shown = null; // the loader frame of the document shown now
  var retiring = []; // replaced frames, still in the page until the next document shows
  var hold = 0;

  function newFrame(sandbox, src, hidden) {
    var f = document.createElement('iframe');
    f.title = 'Live Preview';
    f.setAttribute('sandbox', sandbox);
    if (hidden) f.style.cssText = HIDDEN;
    f.src = src;
    document.getElementById('box').appendChild(f);
    return f;
  }
  function loader(sandbox) {
    var entry = { frame: newFrame(sandbox, LOADER, true), sandbox: sandbox, ready: false, text: null, sent: false, run: false, loads: 0 };
    // The first load is the loader page's (which says it is ready only once loaded), the second its document's.
    entry.frame.addEventListener('load', function () {
      if (++entry.loads !== 2 || shown !== entry) return;
      showFrame();
      // The next loader, once this document is up.
      setTimeout(function () {
        if (shown === entry && !spare) spare = loader(sandbox);
      }, 0);
    });
    return entry;
  }
  function deliver(entry) {
    if (!entry.ready || entry.text === null || (entry.sent && !entry.run)) return;
    entry.frame.contentWindow.postMessage(entry.sent ? { run: entry.run } : { text: entry.text, run: entry.run }, '*');
    entry.sent = true;
  }
  // The frame of the current document shows, and the replaced ones go.
  function showFrame() {
    clearTimeout(hold);
    hold = 0;
    if (frame) frame.style.cssText = '';
    for (var i = 0; i < retiring.length; i++) retiring[i].remove();
    retiring = [];
  }
  // A loader is ready: at first, and again when the page in it reloads (which runs the same document again).
  window.addEventListener('message', function (e) {
    if (e.data !== 'quillpane-loader') return;
    var entry = shown && e.source === shown.frame.contentWindow ? shown : spare && e.source === spare.frame.contentWindow ? spare : null;
    if (!entry) return;
    entry.ready = true;
    entry.sent = false;
    deliver(entry);
  });

  window.__quillpanePreview = {
    // The text of the opaque document that is to run next; it waits in the spare loader.
    prepare: function (sandbox, text) {
      if (spare && spare.sandbox !== sandbox) {
        spare.frame.remove();
        spare = null;
      }
      if (!spare) spare = loader(sandbox);
      spare.text = text;
      spare.sent = false;
      spare.run = false;
      deliver(spare);
    },
    // source: {text} of a document with an opaque origin, {ahead: true} for the one handed over by prepare,
    // {url} of one of the preview's own origin, or null for none.
    show: function (nextGeneration, sandbox, source) {
      if (timer) clearTimeout(timer);
      timer = 0;
      pending = [];
      dropped = 0;
      generation = nextGeneration;
      if (frame) retiring.push(frame);
      frame = null;
      shown = null;
      if (!source) return showFrame();
      if (source.url) {
        frame = newFrame(sandbox, source.url, false);
        return showFrame();
      }
      var usable = spare && spare.sandbox === sandbox && (!source.ahead || spare.text !== null);
      if (source.ahead && !usable) return post({ type: 'resend' });
      var entry = usable ? spare : loader(sandbox);
      if (spare && spare !== entry) spare.frame.remove();
      spare = null;
      if (!source.ahead) {
        entry.text = source.text;
        entry.sent = false;
      }
      entry.run = true;
      frame = entry.frame;
      shown = entry;
      deliver(entry);
      // Counted from the first document held back: documents handed over in quick turns cannot keep the one
      // before them up, or their frames piling up, for longer.
      if (!hold) hold = setTimeout(showFrame, HOLD_MS);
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

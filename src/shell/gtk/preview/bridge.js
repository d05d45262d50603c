// The preview's host page, in a script world of its own: the user's document in its frame can neither see nor
// call any of this. It frames each document the host hands over, and passes the frame's console lines to the
// host. The host calls it with what it speaks (src/shell/preview_protocol.hpp): the names, the console's limits
// and the address of the inbox through which the host reaches it.
(function (protocol) {
  if (window.top !== window || location.href !== protocol.hostPage) return;
  var limits = protocol.limits;
  // The messages by name: what the host puts in the inbox, and what this page posts it.
  var toPage = protocol.toPage;
  var fromPage = protocol.fromPage;
  var FLUSH_MS = 30;
  var handler = window.webkit.messageHandlers[protocol.handler];
  var frame = null;
  var generation = 0;

  function post(message) {
    handler.postMessage(JSON.stringify(message));
  }

  // The console. Here the frame's lines first enter what the host takes: each is bounded (a long string is
  // shortened with a visible mark), and only the newest that one batch may carry wait; the bounds are the front
  // end's (consoleBounds, which the build puts in scope). One batch is on its way at a time, at most one per
  // FLUSH_MS; the first line after a quiet spell goes at once.
  var queue = { entries: [], chars: 0, dropped: 0 };
  var timer = 0;
  var lastPost = -Infinity;
  var inFlight = false;
  var heldUntil = 0;
  // The number of the open ask for the inbox, and of the ask whose answer a batch waits for.
  var serial = 0;
  var awaited = 0;
  var asking = false;

  // A line of a dialog the host answered stands where its time puts it: the frame's lines from before it may
  // still be on their way here, and it waits a little for them.
  function add(entry, dialogAt) {
    var pending = queue.entries;
    var at = pending.length;
    var time = typeof entry.timestamp === 'number' ? entry.timestamp : Infinity;
    if (dialogAt === undefined) {
      Object.defineProperty(entry, 'ask', { value: serial, enumerable: false });
      while (at > 0 && pending[at - 1].dialogAt > time) at--;
    } else {
      while (at > 0 && typeof pending[at - 1].timestamp === 'number' && pending[at - 1].timestamp > dialogAt && pending[at - 1].dialogAt === undefined) at--;
      Object.defineProperty(entry, 'dialogAt', { value: dialogAt, enumerable: false });
      heldUntil = performance.now() + FLUSH_MS;
    }
    pending.splice(at, 0, entry);
    queue.chars += consoleBounds.entryChars(entry);
    // Kept small during a flood, without trimming at every line.
    if (pending.length > 2 * limits.entries || queue.chars > 2 * limits.batchChars) consoleBounds.keepNewest(queue, limits);
    schedule();
  }
  function schedule() {
    if (timer || inFlight || (!queue.entries.length && !queue.dropped)) return;
    var now = performance.now();
    var wait = Math.max(Math.min(FLUSH_MS, lastPost + FLUSH_MS - now), heldUntil - now);
    if (wait <= 0) flush();
    else timer = setTimeout(flush, wait);
  }
  // A dialog blocks this page's thread; once it wakes, the frame's next line may get here before the host's
  // word of the dialog, which the host queued before it closed the dialog. So a batch first asks for the inbox
  // twice: the host answers the first of those at once when the second comes (with what it holds, or nothing),
  // so that answer comes after every dialog from before them, and the batch takes the lines from before them.
  function flush() {
    timer = 0;
    if (inFlight || awaited || (!queue.entries.length && !queue.dropped)) return;
    awaited = serial + 1;
    // With no ask open (one failed, and another is due) there is nothing to wait for.
    if (!asking) return send();
    ask();
    ask();
  }
  function send() {
    var upTo = awaited;
    awaited = 0;
    if (inFlight) return;
    var pending = queue.entries;
    var count = 0;
    while (count < pending.length && !(pending[count].ask >= upTo)) count++;
    if (!count && !queue.dropped) return schedule();
    var later = { entries: pending.slice(count), chars: 0, dropped: 0 };
    for (var i = 0; i < later.entries.length; i++) later.chars += consoleBounds.entryChars(later.entries[i]);
    queue.entries = pending.slice(0, count);
    queue.chars -= later.chars;
    consoleBounds.keepNewest(queue, limits);
    post({ type: fromPage.console, generation: generation, entries: queue.entries, dropped: queue.dropped });
    inFlight = true;
    lastPost = performance.now();
    queue = later;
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
    if (!d || typeof d !== 'object' || d.type !== protocol.consoleType) return;
    if (typeof d.method !== 'string' || !isStrings(d.args)) return;
    add(consoleBounds.boundedEntry({ method: d.method, args: d.args, timestamp: typeof d.timestamp === 'number' ? d.timestamp : null }, limits));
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
  // The loader kept ready, perhaps holding a text sent ahead under its token: a cache of one, as the host holds
  // one document ahead and a later prepare spends the one before it.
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
    var entry = { frame: newFrame(sandbox, LOADER, true), sandbox: sandbox, ready: false, token: null, text: null, sent: false, run: false, loads: 0 };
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
  // The frame of the current document shows, and the replaced ones go. Once they are out of sight the new
  // document paints before they are taken out of the page: taking a large page down holds this page's thread
  // for a while. Those replaced by a document of the preview's own origin go at once, as it shows from the start.
  function showFrame(atOnce) {
    clearTimeout(hold);
    hold = 0;
    if (frame) frame.style.cssText = '';
    var gone = retiring;
    retiring = [];
    var drop = function () {
      for (var i = 0; i < gone.length; i++) gone[i].remove();
      gone = [];
    };
    if (atOnce || !gone.length) return drop();
    for (var i = 0; i < gone.length; i++) gone[i].style.cssText = HIDDEN;
    requestAnimationFrame(function () {
      setTimeout(drop, 0);
    });
    // A view that does not paint for now still lets them go.
    setTimeout(drop, HOLD_MS);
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

  // The text of the opaque document that is to run next; it waits in the spare loader under its token.
  function prepare(sandbox, text, token) {
    if (spare && spare.sandbox !== sandbox) {
      spare.frame.remove();
      spare = null;
    }
    if (!spare) spare = loader(sandbox);
    spare.token = token;
    spare.text = text;
    spare.sent = false;
    spare.run = false;
    deliver(spare);
  }
  // source: {text} of a document with an opaque origin, {token} of one handed over by prepare, {url} of one of
  // the preview's own origin, or null for none. A token the spare loader does not hold is the host's to answer:
  // it sends the text whole.
  function show(nextGeneration, sandbox, source) {
    clearTimeout(timer);
    timer = 0;
    queue = { entries: [], chars: 0, dropped: 0 };
    generation = nextGeneration;
    post({ type: fromPage.shown, generation: nextGeneration });
    if (frame) retiring.push(frame);
    frame = null;
    shown = null;
    if (!source) return showFrame(true);
    if (source.url) {
      frame = newFrame(sandbox, source.url, false);
      return showFrame(true);
    }
    var named = source.token !== undefined;
    var usable = spare && spare.sandbox === sandbox && (!named || spare.token === source.token);
    if (named && !usable) return post({ type: fromPage.resend, token: source.token });
    var entry = usable ? spare : loader(sandbox);
    if (spare && spare !== entry) spare.frame.remove();
    spare = null;
    if (!named) {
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
  }
  function style(background, viewport) {
    var area = document.getElementById('area');
    var box = document.getElementById('box');
    area.setAttribute('data-background', background);
    area.classList.toggle('device', viewport !== null);
    box.style.width = viewport === null ? '' : viewport + 'px';
  }

  function handle(m) {
    if (m.type === toPage.show) show(m.generation, m.sandbox, m.source);
    else if (m.type === toPage.prepare) prepare(m.sandbox, m.text, m.token);
    else if (m.type === toPage.style) style(m.background, m.viewport);
    else if (m.type === toPage.dialog && m.generation === generation)
      add(consoleBounds.boundedEntry({ method: 'log', args: m.args, timestamp: m.at }, limits), m.at);
    else if (m.type === toPage.taken) {
      inFlight = false;
      schedule();
    } else if (m.type === toPage.ping) post({ type: fromPage.pong, serial: m.serial });
  }
  // What the host has to say, as soon as it says it: one ask is always open. A newer ask takes the open one's
  // place (the host answers that with what it holds, or nothing), and only the open one asks again.
  function ask() {
    var mine = ++serial;
    asking = true;
    var answered = function () {
      if (mine === awaited) send();
    };
    handler.postMessage(protocol.inbox).then(function (text) {
      var messages = JSON.parse(text);
      for (var i = 0; i < messages.length; i++) {
        try {
          handle(messages[i]);
        } catch (err) {}
      }
      if (mine === serial) ask();
      else answered();
    }, function () {
      if (mine !== serial) return answered();
      asking = false;
      setTimeout(function () {
        if (mine === serial) ask();
      }, 100);
    });
  }

  function start() {
    ask();
    post({ type: fromPage.ready });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})

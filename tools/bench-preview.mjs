#!/usr/bin/env node
// Keystroke to the new preview document's load, and the document's own time from its first script to its load
// event, with HTML panes of 2,000, 20,000 and 50,000 lines. Contenders, round by round in turn (A B C ...): the
// desktop program (its test build) in strict and in relaxed mode, Chromium on the browser edition, and the same
// engine on its own: MiniBrowser of the same WebKitGTK build loading the very document the program ran, from a
// loopback server, as a page, and framed in one piece as a strict preview is.
//
// A real key press (through the X server for the program, Chromium's input pipeline for the browser) types an
// "x" at the end of the HTML pane. The app page notes the wall-clock time of the keydown; the preview document
// notes the wall-clock time when its first script runs, when its load event fires and when the first frame
// after it is painted, and carries them in one console line. The preview runs in another process, so
// wall-clock times are what the two can share; the line may take its time to reach the console panel, which
// does not count. Besides the whole time the figures split it at the moment the page hands the document over
// (to the host in the program, to its frame in the browser) and at the document's start.
//
//   node tools/bench-preview.mjs [rounds]      (QP_BUILD_DIR as for the tests; prints, never fails)
//   QP_BENCH_LINES=2000,20000 sets the page sizes; QP_MINIBROWSER the engine's own browser.
//   QP_BENCH_BASELINE=<another build>/quillpane-test adds that program to the turns, to compare two builds.
import { createServer } from 'node:http'
import { existsSync } from 'node:fs'
import { attempt, loadLine, median, ms, openBrowser, openProgram, ratio, sleep, until } from './bench-support.mjs'

const rounds = Number(process.argv[2] ?? 5)
const SIZES = (process.env.QP_BENCH_LINES ?? '2000,20000,50000').split(',').map(Number)
const MINIBROWSER = process.env.QP_MINIBROWSER ?? '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser'
const DESIGNED_DELAY_MS = 650 // 150 ms publication + 500 ms preview
const QUIET_MS = 1500 // past the autosave of the last round

// The page: its first line notes the times; the rest is rows of text. The line goes to the console (the
// preview's panel) and stays in the page for a driver to read (the engine's own browser has no panel).
const bigHtml = (lines) =>
  [
    "<script>var qpStart = Date.now(); addEventListener('load', function () { var qpLoad = Date.now(); " +
      "requestAnimationFrame(function () { setTimeout(function () { window.qpBenchLoaded = 'qp-bench-loaded ' + qpStart + ' ' + qpLoad + ' ' + Date.now(); " +
      'console.log(window.qpBenchLoaded) }, 0) }) })</script>',
    ...Array.from({ length: lines - 1 }, (_, i) => `<p class="row-${i}">Line ${i + 2} of the benchmark page</p>`),
  ].join('\n')

const TIMES = /^qp-bench-loaded (\d+) (\d+) (\d+)$/
const timesOf = (text) => {
  const m = TIMES.exec(text ?? '')
  return m && { start: Number(m[1]), load: Number(m[2]), painted: Number(m[3]) }
}

// In the app page: the keydowns of "x", when a document is handed over, and the last document text the program
// handed over (what the engine's own browser loads).
const INSTRUMENT = `
  window.qpBench = { keys: [], handed: [], call: null };
  addEventListener('keydown', (e) => { if (e.key === 'x') qpBench.keys.push(Date.now()) }, true);
  // The program: the page's call that hands the document over (or names the one it sent ahead).
  addEventListener('quillpane-invoke', (e) => {
    if (typeof e.detail !== 'string') return;
    const head = e.detail.slice(0, 200);
    if (head.includes('"plugin:preview|load"')) qpBench.handed.push(Date.now());
    // Read when asked for, not here: parsing a large call would delay it.
    if ((head.includes('"plugin:preview|load"') || head.includes('"plugin:preview|prepare"')) && e.detail.includes('"html":"')) qpBench.call = e.detail;
  });
  // The browser edition: a new frame for the document.
  if (!window.__QUILLPANE__) new MutationObserver((records) => {
    if (records.some((r) => [...r.addedNodes].some((n) => n.nodeName === 'IFRAME' || n.querySelector?.('iframe')))) qpBench.handed.push(Date.now());
  }).observe(document.body, { childList: true, subtree: true });
`

// In the app page: the figures of the last key, once its document's line is in the console panel.
function lastRound() {
  const key = window.qpBench.keys.at(-1)
  if (key === undefined) return null
  const TIMES = /^qp-bench-loaded (\d+) (\d+) (\d+)$/
  const loaded = [...document.querySelectorAll('[data-testid="console-list"] > [data-method]')]
    .map((row) => TIMES.exec(row.textContent))
    .filter(Boolean)
    .map((m) => ({ start: Number(m[1]), load: Number(m[2]), painted: Number(m[3]) }))
    .find((l) => l.start >= key)
  if (!loaded) return null
  const handed = window.qpBench.handed.filter((t) => t >= key && t <= loaded.start).at(-1) ?? null
  return { key, handed, ...loaded }
}
const loadsShown = () =>
  [...document.querySelectorAll('[data-testid="console-list"] > [data-method]')].filter((r) => r.textContent.startsWith('qp-bench-loaded')).length
const clearConsole = () => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Clear')?.click()

async function programSide(name, { program, relaxed = false } = {}) {
  const { replacePane, openConsole } = await import('../tests/desktop/preview-support.mjs')
  const { clickButtonStartingWith } = await import('../tests/desktop/ui-support.mjs')
  const p = await openProgram({ program })
  const { s, call } = p
  // A contender that cannot be set up is left out, and its program must not keep the run from ending.
  try {
    if (relaxed) await clickButtonStartingWith(s, 'Sandbox')
    await openConsole(s)
    await s.execute(INSTRUMENT)
  } catch (e) {
    await p.close().catch(() => {})
    throw e
  }
  let keys = null
  return {
    name,
    async setUp(lines) {
      await call(clearConsole)
      await replacePane(s, 'html', bigHtml(lines))
      await until(() => call(loadsShown), 'the first load', 180000)
      keys ??= await p.keys()
    },
    html: () => call(() => window.qpBench.call && JSON.parse(window.qpBench.call.slice(window.qpBench.call.indexOf('\n') + 1)).args.html),
    async round() {
      const sent = await keys.press('x')
      const r = await until(() => call(lastRound), `the ${name} to load the new document`, 120000)
      return { ...r, sent }
    },
    close: p.close,
  }
}

async function browserSide() {
  const { setPaneText } = await import('../tests/browser/workspace-helpers.mjs')
  const b = await openBrowser(INSTRUMENT)
  const { page } = b
  return {
    name: 'Chromium',
    async setUp(lines) {
      await page.evaluate(clearConsole)
      await setPaneText(page, 'html', bigHtml(lines))
      await page.waitForFunction(loadsShown, null, { timeout: 180000 })
    },
    async round() {
      await page.keyboard.press('x')
      return until(() => page.evaluate(lastRound), 'Chromium to load the new document', 120000)
    },
    close: () => b.close(),
  }
}

// The same engine on its own: MiniBrowser, driven over WebDriver in a display of its own, loading the document
// the program ran from a loopback server; each round is a new load of it. As a page, the document reaches the
// engine's parser in the pieces the connection brings. `onePiece` gives the engine the document the way a strict
// preview must: a page frames a sandboxed loader, hidden until its document has loaded, which is handed the text
// and makes it its document through a javascript: address, so the parser takes it in one piece. No code of the
// program's runs there, so the program's strict figure beside this one is what the program adds to the engine.
// The document's console lines come as the preview's console messages.
const ONE_PIECE_PAGE = `<!DOCTYPE html><html><head><style>html, body { margin: 0; height: 100%; }
  iframe { position: absolute; inset: 0; width: 100%; height: 100%; border: 0; }</style></head><body><script>
  const loader = 'data:text/html,' + encodeURIComponent('<script>addEventListener("message", function (e) { var d = e.data;' +
    ' if (typeof d.text === "string") window.qpText = d.text; if (d.run === true) location.replace("javascript:qpText") });' +
    ' addEventListener("load", function () { parent.postMessage("qp-loader", "*") })<\\/script>');
  const frame = document.createElement('iframe');
  frame.setAttribute('sandbox', 'allow-scripts');
  frame.style.visibility = 'hidden';
  let loads = 0;
  frame.addEventListener('load', () => { if (++loads === 2) frame.style.visibility = ''; });
  frame.src = loader;
  addEventListener('message', async (e) => {
    if (e.source !== frame.contentWindow) return;
    if (e.data === 'qp-loader') {
      frame.contentWindow.postMessage({ text: await (await fetch('page.html', { cache: 'no-store' })).text() }, '*');
      // Run a while after, as a strict document sent ahead of its delay is: its hand-over is not what counts.
      setTimeout(() => frame.contentWindow.postMessage({ run: true }, '*'), 300);
    } else if (e.data && e.data.type === 'quorvell-console' && String(e.data.args).startsWith('qp-bench-loaded')) {
      window.qpBenchLoaded = String(e.data.args);
    }
  });
  document.body.appendChild(frame);
<\/script></body></html>`

async function engineSide(documentText, { onePiece = false } = {}) {
  if (!existsSync(MINIBROWSER)) throw new Error(`no ${MINIBROWSER}`)
  const { desktop } = await import('../tests/desktop/harness.mjs')
  let served = ''
  const server = createServer((req, res) => {
    const page = onePiece && !req.url.startsWith('/page.html') ? ONE_PIECE_PAGE : served
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' }).end(page)
  })
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
  const base = `http://127.0.0.1:${server.address().port}/${onePiece ? 'frame.html' : 'page.html'}`
  const d = await desktop({ whiteRoot: true })
  const close = async () => {
    await d.close()
    await new Promise((ok) => server.close(ok))
  }
  try {
    const s = await d.webdriver({ program: MINIBROWSER })
    let serial = 0
    const load = async () => {
      await s.cmd('POST', '/url', { url: `${base}?round=${++serial}` })
      return timesOf(await until(() => s.execute('return window.qpBenchLoaded || null'), 'MiniBrowser to load the page', 120000))
    }
    return {
      name: onePiece ? 'one piece' : 'MiniBrowser',
      async setUp() {
        served = await documentText()
        if (!served) throw new Error('no document from the program')
        await load()
      },
      round: load,
      close,
    }
  } catch (e) {
    await close()
    throw e
  }
}

const baseline = process.env.QP_BENCH_BASELINE
const opened = await Promise.all([
  attempt('program', () => programSide('program')),
  attempt('relaxed', () => programSide('relaxed', { relaxed: true })),
  baseline && attempt('baseline', () => programSide('baseline', { program: baseline })),
  attempt('Chromium', browserSide),
])
const strict = opened[0]
const engines = strict
  ? [await attempt('MiniBrowser', () => engineSide(() => strict.html())), await attempt('one piece', () => engineSide(() => strict.html(), { onePiece: true }))]
  : []
const sides = [...opened, ...engines].filter(Boolean)

const pairedMedian = (a, b, f) => median(a.map((r, i) => b[i] && f(b[i]) > 0 ? f(r) / f(b[i]) : null))
const startToLoad = (r) => r.load - r.start
const startToFrame = (r) => r.painted - r.start
const keyToLoad = (r) => r.load - r.key

try {
  for (const lines of SIZES) {
    const results = Object.fromEntries(sides.map((side) => [side.name, []]))
    const ready = []
    for (const side of sides) {
      try {
        await side.setUp(lines)
        ready.push(side)
      } catch (e) {
        console.log(`  ${side.name}: not measured at ${lines} lines (${e.message})`)
      }
    }
    // A first round for each, not counted: the engines' caches and the editor's first edit after the set-up.
    for (let i = 0; i <= rounds; i++) {
      for (const side of ready) {
        await sleep(QUIET_MS)
        try {
          const r = await side.round()
          if (i > 0) results[side.name].push(r)
        } catch (e) {
          console.log(`  ${side.name}: a round failed (${e.message})`)
        }
      }
    }
    report(lines, results)
  }
} finally {
  for (const side of sides) await side.close().catch(() => {})
}

function report(lines, results) {
  console.log(`keystroke to preview, ${lines.toLocaleString('en')}-line HTML pane, ${rounds} interleaved rounds (${loadLine()})`)
  const part = (rs, f) => ms(median(rs.map(f)))
  for (const [name, rs] of Object.entries(results)) {
    if (!rs.length) continue
    const own = `first script to load ${part(rs, startToLoad)}, load to first frame ${part(rs, (r) => r.painted - r.load)}`
    if (rs[0].key === undefined) {
      console.log(`  ${name.padEnd(11)} (${name === 'one piece' ? 'MiniBrowser, the page framed in one piece' : 'the page alone'}) ${own}`)
      continue
    }
    const total = median(rs.map(keyToLoad))
    console.log(`  ${name.padEnd(11)} key to load ${ms(total)} (${ms(total === null ? null : total - DESIGNED_DELAY_MS)} beyond the designed ${DESIGNED_DELAY_MS}); ${own}`)
    console.log(
      `  ${''.padEnd(11)} key to hand-over ${part(rs, (r) => r.handed - r.key)}, hand-over to first script ${part(rs, (r) => r.start - r.handed)}` +
        (rs.some((r) => r.sent) ? `; X key sent to keydown ${part(rs, (r) => r.key - r.sent)}` : ''),
    )
  }
  const own = results.MiniBrowser ?? []
  const onePiece = results['one piece'] ?? []
  for (const name of ['program', 'relaxed', 'baseline']) {
    const rs = results[name] ?? []
    if (!rs.length) continue
    const figures = []
    if (own.length) {
      figures.push(`first script to load / MiniBrowser's ${pairedMedian(rs, own, startToLoad)?.toFixed(2) ?? 'n/a'}`)
      figures.push(`to first frame ${pairedMedian(rs, own, startToFrame)?.toFixed(2) ?? 'n/a'}`)
    }
    // A strict document reaches the parser in one piece, as the engine's own one-piece load does.
    if (onePiece.length && name !== 'relaxed') figures.push(`first script to load / one piece's ${pairedMedian(rs, onePiece, startToLoad)?.toFixed(2) ?? 'n/a'}`)
    if (results.Chromium?.length) figures.push(`key to load / Chromium's ${pairedMedian(rs, results.Chromium, keyToLoad)?.toFixed(2) ?? 'n/a'}`)
    if (name === 'baseline') figures.push(`key to load / program's ${ratio(median(rs.map(keyToLoad)), median((results.program ?? []).map(keyToLoad)))}`)
    if (figures.length) console.log(`  ${name.padEnd(11)} by round: ${figures.join(', ')}`)
  }
}

#!/usr/bin/env node
// What a runaway or noisy preview costs the editor, in the desktop program (its test build):
//  - key to screen: real keys through the X server into the HTML editor, from the press to the typed character
//    in the editor's DOM (the editor writes it there in the frame that paints it), while the preview runs an
//    endless loop, against rounds with an idle preview, in turn (loop, idle, loop, idle ...);
//  - console flood: a page writing 100,000 lines (in runs of a thousand per task), from its first line to the
//    last line shown in the console panel, as messages per second; the program and Chromium on the browser
//    edition in turn.
//
//   node tools/bench-isolation.mjs [rounds]      (QP_BUILD_DIR as for the tests; prints, never fails)
import { attempt, loadLine, median, ms, openBrowser, openProgram, ratio, sleep, spread, until } from './bench-support.mjs'

const rounds = Number(process.argv[2] ?? 3)
const KEYS_PER_ROUND = 12
const KEY_GAP_MS = 200
const FLOOD_LINES = 100000

const HTML = '<p>Keys land after this line</p>'
const IDLE_JS = (n) => `console.log('qp-alive ${n}')`
// The watchdog ends a preview that stops answering after a few seconds: the keys go in well before that.
const LOOP_JS = (n) => `console.log('qp-loop ${n}')\nwhile (true) {}`
const LOOP_SETTLE_MS = 1500
const FLOOD_JS = (n) =>
  `const qpStart = Date.now();\nlet i = 0;\n(function run() {\n  for (let k = 0; k < 1000; k++) console.log('line ' + (++i));\n` +
  `  if (i < ${FLOOD_LINES}) setTimeout(run, 0);\n  else console.log('qp-flood ${n} ' + qpStart + ' ' + Date.now());\n})();`

// In the app page: when the count of typed x's in the HTML editor changes, and when a flood's last line shows.
const INSTRUMENT = `
  window.qpIso = { typed: [], flood: {} };
  const lines = () => document.querySelector('#editor-html .view-lines');
  const count = () => (lines()?.textContent.match(/x/g) ?? []).length;
  let last = count();
  new MutationObserver(() => {
    const n = count();
    if (n !== last) { last = n; qpIso.typed.push([n, Date.now()]) }
  }).observe(lines(), { subtree: true, childList: true, characterData: true });
  const list = () => document.querySelector('[data-testid="console-list"]');
  new MutationObserver(() => {
    // The newest row, before the list's scroll anchor.
    const row = list()?.lastElementChild?.previousElementSibling;
    const m = row && /^qp-flood (\\d+) (\\d+) (\\d+)$/.exec(row.textContent);
    if (m && !qpIso.flood[m[1]]) qpIso.flood[m[1]] = { start: Number(m[2]), written: Number(m[3]), shown: Date.now() };
  }).observe(list(), { childList: true });
`
const typedNow = () => window.qpIso.typed.at(-1)?.[0] ?? null
const typedSince = (since) => window.qpIso.typed.filter(([, t]) => t >= since)
const floodOf = (n) => window.qpIso.flood[n] ?? null
const hasRow = (text) => [...document.querySelectorAll('[data-testid="console-list"] > [data-method]')].some((r) => r.textContent === text)

async function program() {
  const { replacePane, openConsole } = await import('../tests/desktop/preview-support.mjs')
  const p = await openProgram()
  const { s, d, call } = p
  await openConsole(s)
  await s.execute(INSTRUMENT)
  let serial = 0
  // The JS pane first, then the HTML pane, which leaves the cursor at the end of the HTML.
  const setPage = async (js) => {
    await replacePane(s, 'js', js)
    await replacePane(s, 'html', HTML)
  }
  await setPage(IDLE_JS(++serial))
  await until(() => call(hasRow, `qp-alive ${serial}`), 'the first preview')
  const keys = await p.keys()
  const endings = async () => ((await d.readLog()).match(/stopped answering/g) ?? []).length

  return {
    name: 'program',
    endings,
    // One round of keys; `looping`: with the preview in an endless loop.
    async keyRound(looping) {
      const n = ++serial
      await setPage(looping ? LOOP_JS(n) : IDLE_JS(n))
      if (looping) await sleep(LOOP_SETTLE_MS)
      // An idle round waits for its document: the looping one before it may still be ending.
      else await until(() => call(hasRow, `qp-alive ${n}`), 'the idle preview', 90000)
      await sleep(300)
      const base = await call(typedNow)
      const since = Date.now()
      const sent = []
      for (let i = 0; i < KEYS_PER_ROUND; i++) {
        sent.push(await keys.press('x'))
        await sleep(KEY_GAP_MS)
      }
      await sleep(500)
      const seen = await call(typedSince, since)
      return sent.map((t, i) => {
        const shown = seen.find(([count]) => count >= (base ?? 0) + i + 1)
        return shown ? shown[1] - t : null
      })
    },
    async flood() {
      const n = ++serial
      await replacePane(s, 'js', FLOOD_JS(n))
      return until(() => call(floodOf, String(n)), 'the flood in the program', 180000)
    },
    close: p.close,
  }
}

async function browser() {
  const { setPaneText } = await import('../tests/browser/workspace-helpers.mjs')
  const b = await openBrowser(INSTRUMENT)
  const { page } = b
  let serial = 0
  return {
    name: 'Chromium',
    async flood() {
      const n = ++serial
      await setPaneText(page, 'js', FLOOD_JS(n))
      return until(() => page.evaluate(floodOf, String(n)), 'the flood in Chromium', 180000)
    },
    close: () => b.close(),
  }
}

const [prog, chromium] = await Promise.all([attempt('program', program), attempt('Chromium', browser)])
const latency = { loop: [], idle: [] }
const floods = { program: [], Chromium: [] }
let ended = null
try {
  if (prog) {
    const before = await prog.endings()
    for (let i = 0; i < rounds; i++) {
      for (const kind of ['loop', 'idle']) {
        try {
          latency[kind].push(...(await prog.keyRound(kind === 'loop')))
        } catch (e) {
          console.log(`  program: a ${kind} round failed (${e.message})`)
        }
      }
    }
    ended = (await prog.endings()) - before
  }
  for (let i = 0; i < Math.max(1, rounds - 1); i++) {
    for (const side of [prog, chromium].filter(Boolean)) {
      try {
        floods[side.name].push(await side.flood())
      } catch (e) {
        console.log(`  ${side.name}: a flood round failed (${e.message})`)
      }
    }
  }
} finally {
  for (const side of [prog, chromium].filter(Boolean)) await side.close().catch(() => {})
}

console.log(`editor key to screen, the program, ${rounds} interleaved rounds of ${KEYS_PER_ROUND} keys (${loadLine()})`)
const missed = (list) => list.filter((v) => v === null).length
console.log(`  preview in an endless loop: ${spread(latency.loop)}${missed(latency.loop) ? `, ${missed(latency.loop)} keys never shown` : ''}`)
console.log(`  preview idle:               ${spread(latency.idle)}${missed(latency.idle) ? `, ${missed(latency.idle)} keys never shown` : ''}`)
console.log(
  `  looping / idle: ${ratio(median(latency.loop), median(latency.idle))}` +
    (ended === null ? '' : `; the watchdog ended the looping preview ${ended} times in ${rounds} rounds`),
)
console.log(`console flood, ${FLOOD_LINES.toLocaleString('en')} lines written in runs of 1,000 per task (${loadLine()})`)
for (const [name, runs] of Object.entries(floods)) {
  if (runs.length === 0) continue
  const shown = median(runs.map((r) => r.shown - r.start))
  const written = median(runs.map((r) => r.written - r.start))
  const rate = shown ? Math.round(((FLOOD_LINES + 1) * 1000) / shown) : null
  console.log(
    `  ${name.padEnd(9)} last line in the panel ${ms(shown)} after the first was written: ${rate?.toLocaleString('en') ?? 'n/a'} messages/s ` +
      `(the page wrote them in ${ms(written)}; runs: ${runs.map((r) => ms(r.shown - r.start)).join(', ')})`,
  )
}

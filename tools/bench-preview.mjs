#!/usr/bin/env node
// Keystroke to the new preview document's load, with a 2,000-line HTML pane: the desktop program (its test
// build) and Chromium on the browser edition, round by round in turn (A B A B ...).
//
// A real key press (through the X server for the program, Chromium's input pipeline for the browser) types an
// "x" at the end of the HTML pane. The app page notes the wall-clock time of the keydown; the preview document
// notes the wall-clock time when it starts running and when its load event fires, and carries both in one
// console line. The preview runs in another process, so wall-clock times are what the two can share; the line
// may take its time to reach the console panel, which does not count. Besides the whole time the figures split
// it at the moment the page hands the document over (to the host in the program, to its frame in the browser).
//
//   node tools/bench-preview.mjs [rounds]      (QP_BUILD_DIR as for the tests; prints, never fails)
//   QP_BENCH_BASELINE=<another build>/quillpane-test adds that program to the turns, to compare two builds.
import { attempt, loadLine, median, ms, openBrowser, openProgram, ratio, sleep, spread, until } from './bench-support.mjs'

const rounds = Number(process.argv[2] ?? 7)
const DESIGNED_DELAY_MS = 650 // 150 ms publication + 500 ms preview
const LINES = 2000
const QUIET_MS = 1500 // past the autosave of the last round

const bigHtml = [
  "<script>var qpStart = Date.now(); addEventListener('load', function () { console.log('qp-bench-loaded ' + qpStart + ' ' + Date.now()) })</script>",
  ...Array.from({ length: LINES - 1 }, (_, i) => `<p class="row-${i}">Line ${i + 2} of the benchmark page</p>`),
].join('\n')

// In the app page: the keydowns of "x", and when a document is handed over.
const INSTRUMENT = `
  window.qpBench = { keys: [], handed: [] };
  addEventListener('keydown', (e) => { if (e.key === 'x') qpBench.keys.push(Date.now()) }, true);
  // The program: the page's call that hands the document over (or names the one it sent ahead).
  addEventListener('quillpane-invoke', (e) => {
    if (typeof e.detail === 'string' && e.detail.includes('"plugin:preview|load"')) qpBench.handed.push(Date.now());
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
  const loads = [...document.querySelectorAll('[data-testid="console-list"] > [data-method]')]
    .map((row) => /^qp-bench-loaded (\d+) (\d+)$/.exec(row.textContent))
    .filter(Boolean)
    .map((m) => ({ start: Number(m[1]), load: Number(m[2]) }))
  const loaded = loads.find((l) => l.start >= key)
  if (!loaded) return null
  const handed = window.qpBench.handed.filter((t) => t >= key && t <= loaded.start).at(-1) ?? null
  return { key, handed, ...loaded }
}
const anyLoad = () => [...document.querySelectorAll('[data-testid="console-list"] > [data-method]')].some((r) => r.textContent.startsWith('qp-bench-loaded'))

async function programSide(name = 'program', program = undefined) {
  const { replacePane, openConsole } = await import('../tests/desktop/preview-support.mjs')
  const p = await openProgram({ program })
  const { s, call } = p
  await openConsole(s)
  await s.execute(INSTRUMENT)
  await replacePane(s, 'html', bigHtml)
  await until(() => call(anyLoad), 'the first load')
  const keys = await p.keys()
  return {
    name,
    async round() {
      const sent = await keys.press('x')
      const r = await until(() => call(lastRound), 'the program to load the new document')
      return { ...r, sent }
    },
    close: p.close,
  }
}

async function browserSide() {
  const { setPaneText } = await import('../tests/browser/workspace-helpers.mjs')
  const b = await openBrowser(INSTRUMENT)
  const { page } = b
  await setPaneText(page, 'html', bigHtml)
  await page.waitForFunction(anyLoad, null, { timeout: 60000 })
  return {
    name: 'Chromium',
    async round() {
      await page.keyboard.press('x')
      return until(() => page.evaluate(lastRound), 'Chromium to load the new document')
    },
    close: () => b.close(),
  }
}

const baseline = process.env.QP_BENCH_BASELINE
const sides = (
  await Promise.all([
    attempt('program', () => programSide()),
    baseline && attempt('baseline', () => programSide('baseline', baseline)),
    attempt('Chromium', browserSide),
  ])
).filter(Boolean)
const results = Object.fromEntries(sides.map((side) => [side.name, []]))
try {
  // A first round for each, not counted: the engines' caches and the editor's first edit after the set-up.
  for (let i = 0; i <= rounds; i++) {
    for (const side of sides) {
      await sleep(QUIET_MS)
      try {
        const r = await side.round()
        if (i > 0) results[side.name].push(r)
      } catch (e) {
        console.log(`  ${side.name}: a round failed (${e.message})`)
      }
    }
  }
} finally {
  for (const side of sides) await side.close().catch(() => {})
}

console.log(`keystroke to preview, ${LINES}-line HTML pane, ${rounds} interleaved rounds (${loadLine()})`)
const totals = {}
for (const [name, rs] of Object.entries(results)) {
  const total = rs.map((r) => r.load - r.key)
  totals[name] = median(total)
  console.log(
    `  ${name.padEnd(9)} key to load ${spread(total)}; beyond the designed ${DESIGNED_DELAY_MS} ms: ${ms(totals[name] === null ? null : totals[name] - DESIGNED_DELAY_MS)}`,
  )
  const part = (f) => ms(median(rs.map(f).filter((v) => Number.isFinite(v))))
  console.log(
    `  ${''.padEnd(9)} key to hand-over ${part((r) => r.handed - r.key)}, hand-over to document start ${part((r) => r.start - r.handed)}, ` +
      `start to load ${part((r) => r.load - r.start)}` +
      (rs.some((r) => r.sent) ? `; X key sent to keydown ${part((r) => r.key - r.sent)}` : ''),
  )
}
if (totals.program !== undefined && totals.baseline !== undefined) {
  const pairs = results.program.map((r, i) => results.baseline[i] && (r.load - r.key) / (results.baseline[i].load - results.baseline[i].key)).filter(Boolean)
  console.log(`  program / baseline: key to load ${ratio(totals.program, totals.baseline)} (by round: median ${median(pairs)?.toFixed(2) ?? 'n/a'})`)
}
if (totals.program !== undefined && totals.Chromium !== undefined) {
  const beyond = (n) => (n === null ? null : n - DESIGNED_DELAY_MS)
  const pairs = results.program.map((r, i) => results.Chromium[i] && (r.load - r.key) / (results.Chromium[i].load - results.Chromium[i].key)).filter(Boolean)
  console.log(
    `  program / Chromium: key to load ${ratio(totals.program, totals.Chromium)} (by round: median ${median(pairs)?.toFixed(2) ?? 'n/a'}), ` +
      `beyond the designed delay ${ratio(beyond(totals.program), beyond(totals.Chromium))}`,
  )
}

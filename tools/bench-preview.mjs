#!/usr/bin/env node
// Keystroke to the new preview document's load event, with a 2,000-line HTML pane: in Chromium against the
// built browser edition and, when the program is built, in the desktop program's own web view.
// The figure includes the designed delays (150 ms publication + 500 ms preview); it prints, it never fails.
//   node tools/bench-preview.mjs [rounds]      (QP_BUILD_DIR / QP_DIST as for the tests)
import { existsSync } from 'node:fs'

const rounds = Number(process.argv[2] ?? 5)
const DESIGNED_DELAY_MS = 650
const LINES = 2000

// The load listener sits in the user's HTML; its console call runs after load, so the capture forwards it.
const bigHtml = [
  "<script>addEventListener('load', () => console.log('qp-bench-loaded'))</script>",
  ...Array.from({ length: LINES - 1 }, (_, i) => `<p class="row-${i}">Line ${i + 1} of the benchmark page</p>`),
].join('\n')

// Runs in the app page: replace the HTML pane, then note keydowns and the preview's load messages.
const setupInPage = `
  window.qpBench = { keys: [], loads: [] };
  addEventListener('keydown', () => window.qpBench.keys.push(performance.now()), true);
  addEventListener('message', (e) => {
    if (e.data && e.data.type === 'quorvell-console' && e.data.args[0] === 'qp-bench-loaded') window.qpBench.loads.push(performance.now());
  });
`

// Page-side checks: no load for 1.5 s (a slow earlier round must not count), and the first load after the key.
const quiet = () => performance.now() - Math.max(0, ...window.qpBench.loads) > 1500
const loadedSinceKey = () => window.qpBench.loads.some((t) => t > window.qpBench.keys.at(-1))
const sinceKey = () => window.qpBench.loads.find((t) => t > window.qpBench.keys.at(-1)) - window.qpBench.keys.at(-1)

function summary(label, samples) {
  if (samples.length === 0) return console.log(`${label}: no samples`)
  const sorted = [...samples].sort((a, b) => a - b)
  const median = sorted[Math.floor(sorted.length / 2)]
  const fmt = (n) => `${Math.round(n)} ms`
  console.log(
    `${label}: median ${fmt(median)} (min ${fmt(sorted[0])}, max ${fmt(sorted.at(-1))}, ${samples.length} rounds); ` +
      `beyond the designed ${DESIGNED_DELAY_MS} ms delay: ${fmt(median - DESIGNED_DELAY_MS)}`,
  )
}

async function chromium() {
  const { serve, launch } = await import('../tests/browser/harness.mjs')
  const { waitForEditors, setPaneText } = await import('../tests/browser/workspace-helpers.mjs')
  const server = await serve()
  const browser = await launch()
  try {
    await browser.context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort())
    const { page } = browser
    await page.goto(server.url)
    await waitForEditors(page)
    await page.evaluate(setupInPage)
    await setPaneText(page, 'html', bigHtml)
    await page.waitForFunction(() => window.qpBench.loads.length > 0, null, { timeout: 60000 })
    const samples = []
    for (let i = 0; i < rounds; i++) {
      await page.waitForFunction(quiet, null, { timeout: 60000, polling: 250 })
      await page.keyboard.press('End')
      await page.keyboard.type('x')
      await page.waitForFunction(loadedSinceKey, null, { timeout: 60000 })
      samples.push(await page.evaluate(sinceKey))
    }
    summary('Chromium, browser edition', samples)
  } finally {
    await browser.close()
    await server.close()
  }
}

async function desktopProgram() {
  const { desktop, programPath, waitFor } = await import('../tests/desktop/harness.mjs')
  if (!existsSync(programPath())) return console.log(`desktop program: not built (${programPath()})`)
  const t = await desktop()
  try {
    const s = await t.webdriver()
    await waitFor(() => s.execute('return document.querySelectorAll(".monaco-editor").length === 3'), {
      timeoutMs: 60000,
      what: 'the three editors',
    })
    await s.execute(setupInPage)
    const textarea = await s.find('#editor-html textarea')
    await s.click(await s.find('#editor-html .view-lines'))
    await s.execute("document.querySelector('#editor-html textarea').focus()")
    await s.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'k', actions: [{ type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 'a' }, { type: 'keyUp', value: 'a' }, { type: 'keyUp', value: '\uE009' }] }] })
    await s.execute("window.dispatchEvent(new CustomEvent('quorvell-insert', { detail: { pane: 'html', text: arguments[0] } }))", [bigHtml])
    await waitFor(() => s.execute('return window.qpBench.loads.length > 0'), { timeoutMs: 60000, what: 'the first load' })
    const samples = []
    const call = (f) => `return (${f.toString()})()`
    for (let i = 0; i < rounds; i++) {
      await waitFor(() => s.execute(call(quiet)), { timeoutMs: 60000, intervalMs: 250, what: 'a quiet preview' })
      await s.cmd('POST', `/element/${textarea}/value`, { text: 'x' })
      await waitFor(() => s.execute(call(loadedSinceKey)), { timeoutMs: 60000, what: 'the reload' })
      samples.push(await s.execute(call(sinceKey)))
    }
    summary('desktop program (WebKitGTK)', samples)
  } finally {
    await t.close()
  }
}

await chromium()
await desktopProgram().catch((e) => console.log(`desktop program: not measured (${e.message})`))

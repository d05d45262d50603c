// Shared steps of the workspace's browser tests: open the edition, put code into a pane, read the console panel.
import assert from 'node:assert/strict'
import { serve, launch } from './harness.mjs'

// `clock`: the page's timers run on a clock the test can stop and step (Playwright's), from the first script on.
export async function openWorkspace(t, { preferences, clock = false } = {}) {
  const server = await serve()
  const browser = await launch()
  t.after(async () => {
    await browser.close()
    await server.close()
  })
  // Library tags and fonts point at public CDNs; nothing may leave the machine.
  await browser.context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort())
  const { page } = browser
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  if (preferences !== undefined) {
    await page.addInitScript((text) => {
      if (!sessionStorage.getItem('qp-test-seeded')) {
        localStorage.setItem('quorvell-preferences', text)
        sessionStorage.setItem('qp-test-seeded', '1')
      }
    }, preferences)
  }
  if (clock) await page.clock.install()
  await page.goto(server.url)
  await waitForEditors(page)
  return { page, server, errors }
}

export async function waitForEditors(page, count = 3) {
  await page.waitForFunction((n) => document.querySelectorAll('.monaco-editor').length === n, count, { timeout: 30000 })
  await page.waitForSelector('iframe[title="Live Preview"]')
}

export function previewFrame(page) {
  return page.frameLocator('iframe[title="Live Preview"]')
}

// Replaces a pane's whole text the way the tools do: select everything, then insert over the selection.
export async function setPaneText(page, pane, text) {
  const editor = page.locator(`[data-pane-area="${pane}"] .monaco-editor, #editor-${pane} .monaco-editor`).first()
  await editor.locator('.view-lines').click()
  await page.keyboard.press('Control+A')
  await page.evaluate(
    ([p, value]) => window.dispatchEvent(new CustomEvent('quorvell-insert', { detail: { pane: p, text: value } })),
    [pane, text],
  )
}

export async function openConsole(page) {
  if ((await page.locator('[data-testid="console-view"]').count()) === 0) {
    await page.getByRole('button', { name: /^Console/ }).click()
  }
  await page.waitForSelector('[data-testid="console-view"]')
}

export const consoleRows = (page) =>
  page.$$eval('[data-testid="console-list"] > [data-method]', (rows) =>
    rows.map((row) => ({ method: row.dataset.method, text: row.textContent })),
  )

export async function waitForRows(page, predicate, what) {
  const deadline = Date.now() + 30000
  let rows = []
  while (Date.now() < deadline) {
    rows = await consoleRows(page)
    if (predicate(rows)) return rows
    await page.waitForTimeout(100)
  }
  throw new Error(`console never showed ${what}; it holds ${JSON.stringify(rows.slice(-5))}`)
}

// Lets the preview settle after a change: the editors publish after 150 ms, the preview rebuilds 500 ms later.
export const settle = (page) => page.waitForTimeout(1200)

// A pane's rendered lines, top to bottom; Monaco writes blanks as no-break spaces.
export function editorText(page, pane) {
  return page.evaluate((p) => {
    const root = document.querySelector(`#editor-${p}, [data-pane-area="${p}"]`)
    return [...root.querySelectorAll('.view-lines .view-line')]
      .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
      .map((line) => {
        // The CSS editor draws colour swatches inside the line; they are no text.
        const copy = line.cloneNode(true)
        for (const swatch of copy.querySelectorAll('.colorpicker-color-decoration')) swatch.remove()
        return copy.textContent.replace(/\u00a0/g, ' ')
      })
      .join('\n')
  }, pane)
}

// A pane's text once it shows what is expected (a string, or a pattern it matches). An editor just created lays
// its lines out over a frame or two (until it has measured its box, a wrapped line shows only its first
// characters), so a read right after a project switch, a layout change or a page load waits for them; a text
// that never comes fails the test.
export async function waitForEditorText(page, pane, expected, timeoutMs = 30000) {
  const shows = (text) => (expected instanceof RegExp ? expected.test(text) : text === expected)
  const deadline = Date.now() + timeoutMs
  let text = await editorText(page, pane)
  while (!shows(text) && Date.now() < deadline) {
    await page.waitForTimeout(100)
    text = await editorText(page, pane)
  }
  if (expected instanceof RegExp) assert.match(text, expected, `the ${pane} editor`)
  else assert.equal(text, expected, `the ${pane} editor`)
}

export function box(page, selector) {
  return page.evaluate((s) => {
    const element = document.querySelector(s)
    if (!element) return null
    const r = element.getBoundingClientRect()
    return { x: r.x, y: r.y, width: r.width, height: r.height, visible: r.width > 0 && r.height > 0 }
  }, selector)
}

// The toolbar's controls carry their tooltip text as the start of their native title.
export function toolbarControl(page, tip) {
  return page.locator(`button[title^="${tip.replace(/"/g, '\\"')}"]`).first()
}

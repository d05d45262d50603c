// The top bar, the workspace keys and the tool strip, driven as a user would in Chromium.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { editStorage, serve, launch } from './harness.mjs'
import { editorText, waitForEditors } from './workspace-helpers.mjs'

let server
let browser

before(async () => {
  server = await serve()
  browser = await launch()
  // Library tags point at public CDNs; nothing may leave the machine.
  await browser.context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort())
})
after(async () => {
  await browser?.close()
  await server?.close()
})

const WAIT = { timeout: 15000 }

// A fresh start: no stored projects or preferences, the welcome page in all three editors.
async function freshPage() {
  const { page } = browser
  await editStorage(page, server.url, () => localStorage.clear())
  await page.goto(server.url)
  await waitForEditors(page)
  await page.waitForFunction(() => document.querySelectorAll('.monaco-editor .view-line').length >= 3, null, WAIT)
  return page
}

const toolbarButton = (page, text) => page.locator('nav button', { hasText: text }).first()

const editorLines = async (page, pane) => (await editorText(page, pane)).split('\n')

async function waitForEditorLines(page, pane, expected) {
  let lines
  for (let i = 0; i < 100; i++) {
    lines = await editorLines(page, pane)
    if (JSON.stringify(lines.slice(0, expected.length)) === JSON.stringify(expected)) return
    await page.waitForTimeout(100)
  }
  assert.deepEqual(lines.slice(0, expected.length), expected)
}

async function previewFrame(page) {
  const handle = await page.waitForSelector('iframe[title="Live Preview"]', WAIT)
  return handle.contentFrame()
}

// The preview rebuilds after the editors publish and its own delay; poll until it shows what we expect.
async function waitForPreview(page, predicate, arg) {
  for (let i = 0; i < 100; i++) {
    const frame = await previewFrame(page)
    const ok = await frame?.evaluate(predicate, arg).catch(() => false)
    if (ok) return frame
    await page.waitForTimeout(100)
  }
  assert.fail(`preview never satisfied ${predicate}`)
}

async function focusEditor(page, pane) {
  // The line area can be wider than its panel; a point near the editor's top left is always its own.
  await page.locator(`#editor-${pane} .monaco-editor`).click({ position: { x: 120, y: 20 } })
  await page.waitForFunction((pane) => document.querySelector(`#editor-${pane} .monaco-editor`)?.classList.contains('focused'), pane)
}

// Replaces an editor's whole text as typed input, in one piece, so that no completion or
// auto-closing bracket of the editor changes what arrives.
async function typeInto(page, pane, text) {
  await focusEditor(page, pane)
  await page.keyboard.press('Control+A')
  await page.keyboard.press('Delete')
  await page.keyboard.insertText(text)
}

const consoleCount = (page) => page.locator('[data-testid="console-count"]').textContent()

const welcomeFirstLines = {
  html: ['<div class="container">', '  <h1>Welcome to Quillpane!</h1>'],
  css: ['body {', '  font-family: system-ui, -apple-system, sans-serif;'],
  js: ["const btn = document.getElementById('counter-btn');", 'let count = 0;'],
}

test('pause freezes the preview and refresh gives a new frame with an empty console', async () => {
  const page = await freshPage()
  await toolbarButton(page, '⏸').click()
  await page.waitForSelector('[data-testid="preview-paused"]', WAIT)
  const resume = toolbarButton(page, '▶')
  assert.match(await resume.getAttribute('class'), /bg-amber-500\/20 text-amber-400/)
  await resume.click()
  const frame = await waitForPreview(page, () => !!document.getElementById('counter-btn'))

  await page.keyboard.press('Control+Shift+C')
  await frame.evaluate(() => console.log('before refresh'))
  await page.waitForFunction(() => document.querySelector('[data-testid="console-count"]')?.textContent === '1', null, WAIT)
  const oldFrame = await page.$('iframe[title="Live Preview"]')
  await toolbarButton(page, '↻').click()
  assert.equal(await consoleCount(page), '0')
  await page.waitForFunction((old) => !old.isConnected, oldFrame, WAIT)
})

test('font size buttons step the number and the editors, within their limits', async () => {
  const page = await freshPage()
  const number = page.locator('nav span', { hasText: /^\d+$/ }).first()
  const editorFontSize = () =>
    page.evaluate(() => getComputedStyle(document.querySelector('#editor-css .view-lines')).fontSize)
  assert.equal(await number.textContent(), '15')
  await toolbarButton(page, 'A+').click()
  assert.equal(await number.textContent(), '16')
  await page.waitForFunction(() => getComputedStyle(document.querySelector('#editor-css .view-lines')).fontSize === '16px')
  for (let i = 0; i < 12; i++) await toolbarButton(page, 'A+').click()
  assert.equal(await number.textContent(), '24')
  for (let i = 0; i < 20; i++) await toolbarButton(page, 'A-').click()
  assert.equal(await number.textContent(), '10')
  await page.waitForFunction(() => getComputedStyle(document.querySelector('#editor-css .view-lines')).fontSize === '10px')
  assert.equal(await editorFontSize(), '10px')
})

test('the theme list switches the chrome and the editors, and is remembered', async () => {
  const page = await freshPage()
  const cases = [
    ['vs-light', 'light', 'vs'],
    ['hc-black', 'hc', 'hc-black'],
    ['vs-dark', 'dark', 'vs-dark'],
  ]
  for (const [value, chrome, editorClass] of cases) {
    await page.selectOption('nav select', value)
    assert.equal(await page.evaluate(() => document.documentElement.dataset.uiTheme), chrome)
    await page.waitForFunction((c) => document.querySelector('.monaco-editor').classList.contains(c), editorClass)
  }
  await page.selectOption('nav select', 'vs-light')
  await page.reload()
  assert.equal(await page.evaluate(() => document.documentElement.dataset.uiTheme), 'light')
  assert.equal(await page.inputValue('nav select'), 'vs-light')
})

test('layout and fullscreen buttons rearrange the workspace; Escape leaves fullscreen', async () => {
  const page = await freshPage()
  // Top to bottom: the top bar, the workspace, the tool strip with its three groups.
  const frame = await page.evaluate(() => {
    const root = document.getElementById('root').firstElementChild
    return [...root.children].map((child) => child.tagName === 'NAV' ? 'top bar' : child.querySelector('#editors-panel') ? 'workspace' : child.textContent)
  })
  assert.equal(frame.length, 3)
  assert.deepEqual(frame.slice(0, 2), ['top bar', 'workspace'])
  assert.match(frame[2], /^Color Picker.*CSS Generator.*Font Pairings/)
  await toolbarButton(page, '⬒').click()
  await page.waitForSelector('[data-pane-tab="css"]', WAIT)
  assert.equal(await page.locator('#editor-css').count(), 0)
  await toolbarButton(page, '⬓').click()
  await page.waitForSelector('#editor-css', WAIT)

  await toolbarButton(page, '⊞').click()
  await page.waitForSelector('text=Exit Fullscreen', WAIT)
  assert.equal(await page.locator('.monaco-editor').count(), 0)
  assert.equal(await page.locator('text=Color Picker').count(), 0)
  assert.match(await toolbarButton(page, '⊟').getAttribute('class'), /bg-indigo-500\/20 text-indigo-300/)
  await page.keyboard.press('Escape')
  await page.waitForSelector('#editor-css .monaco-editor', WAIT)
  assert.equal(await page.locator('text=Color Picker').count(), 1)
})

test('Reset then Confirm within 3 s restores the welcome code; a single press lapses', async () => {
  const page = await freshPage()
  await typeInto(page, 'html', '<p>mine</p>')
  await waitForPreview(page, () => document.body.innerHTML.includes('<p>mine</p>'))

  // One press only: after 3 s the button reads Reset again and the text is still ours.
  await toolbarButton(page, 'Reset').click()
  assert.equal(await toolbarButton(page, 'Confirm?').count(), 1)
  await page.waitForTimeout(3300)
  assert.equal(await page.locator('nav button', { hasText: 'Confirm?' }).count(), 0)
  assert.deepEqual(await editorLines(page, 'html'), ['<p>mine</p>'])

  await toolbarButton(page, 'Reset').click()
  await toolbarButton(page, 'Confirm?').click()
  for (const pane of ['html', 'css', 'js']) await waitForEditorLines(page, pane, welcomeFirstLines[pane])
  await waitForPreview(page, () => !!document.getElementById('counter-btn'))
  assert.equal(await toolbarButton(page, 'Reset').count(), 1)
})

test('Ctrl+\\ switches the layout and Ctrl+1/2/3 choose the visible tab', async () => {
  const page = await freshPage()
  await page.locator('body').click({ position: { x: 700, y: 10 } })
  await page.keyboard.press('Control+\\')
  await page.waitForSelector('[data-pane-tab="html"]', WAIT)
  const visiblePane = () =>
    page.evaluate(() => [...document.querySelectorAll('[data-pane-area]')].filter((a) => !a.classList.contains('hidden')).map((a) => a.dataset.paneArea))
  for (const [key, pane] of [['2', 'css'], ['3', 'js'], ['1', 'html']]) {
    await page.keyboard.press(`Control+${key}`)
    assert.deepEqual(await visiblePane(), [pane])
  }
  await page.keyboard.press('Control+\\')
  await page.waitForSelector('#editor-html', WAIT)
})

for (const how of ['the Format button', 'Ctrl+Shift+F']) {
  test(`${how} formats the active pane`, async () => {
    const page = await freshPage()
    await typeInto(page, 'css', 'a{color:red;background:blue}')
    await waitForEditorLines(page, 'css', ['a{color:red;background:blue}'])
    if (how === 'Ctrl+Shift+F') {
      // The key works wherever the focus is: here it has left the editor for the top bar.
      await page.locator('nav [title="Tovrin Quillpane"]').click()
      await page.keyboard.press('Control+Shift+F')
    } else await toolbarButton(page, 'Format').click()
    await waitForEditorLines(page, 'css', ['a {', '  color: red;', '  background: blue', '}'])
    // The other panes are left as they were.
    await waitForEditorLines(page, 'html', welcomeFirstLines.html)
  })
}

test('a template replaces the three editors and the preview', async () => {
  const page = await freshPage()
  await toolbarButton(page, 'Templates').click()
  await page.locator('button[title="Responsive image grid layout"]').click()
  assert.equal(await page.locator('text=Starter Templates').count(), 0)
  await waitForEditorLines(page, 'html', ['<div class="gallery">', '  <div class="card card-wide">'])
  await waitForEditorLines(page, 'css', ['* { margin: 0; padding: 0; box-sizing: border-box; }'])
  await waitForEditorLines(page, 'js', ["document.querySelectorAll('.card').forEach(card => {"])
  const frame = await waitForPreview(page, () => document.querySelectorAll('.gallery > .card').length === 6)
  assert.deepEqual(
    await frame.evaluate(() => [...document.querySelectorAll('h3')].map((h) => h.textContent)),
    ['Featured Project', 'Photography', 'Illustration', 'Branding', 'Motion', 'Print'],
  )
  assert.equal(await frame.evaluate(() => getComputedStyle(document.querySelector('.card-img')).height), '240px')
})

test('switching Three.js on puts its tag in the preview head and empties the console', async () => {
  const page = await freshPage()
  await page.keyboard.press('Control+Shift+C')
  const frame = await waitForPreview(page, () => !!document.getElementById('counter-btn'))
  await frame.evaluate(() => console.log('one', 'two'))
  await page.waitForFunction(() => document.querySelector('[data-testid="console-count"]')?.textContent === '1', null, WAIT)

  await toolbarButton(page, 'Libs').click()
  const row = page.locator('button[title^="3D WebGL rendering"]')
  assert.match(await row.textContent(), /Three\.js vr170/)
  await row.click()
  assert.equal(await consoleCount(page), '0')
  assert.match(await row.textContent(), /ON$/)
  assert.equal(await toolbarButton(page, 'Libs').textContent(), 'Libs1')
  const src = 'https://cdnjs.cloudflare.com/ajax/libs/three.js/r128/three.min.js'
  await waitForPreview(page, (src) => !!document.head.querySelector(`script[src="${src}"]`), src)

  await row.click()
  assert.equal(await toolbarButton(page, 'Libs').textContent(), 'Libs')
  await waitForPreview(page, (src) => !document.querySelector(`script[src="${src}"]`) && !!document.body, src)
})

test('the colour tool inserts rgb(99, 102, 241) at the cursor of the CSS pane', async () => {
  const page = await freshPage()
  await typeInto(page, 'css', 'p {\ncolor: ')
  await page.selectOption('select[aria-label="Color format"]', 'rgb')
  assert.equal(await page.locator('[data-testid="color-value"]').textContent(), 'rgb(99, 102, 241)')
  await page.locator('button', { hasText: 'Insert' }).first().click()
  await waitForEditorLines(page, 'css', ['p {', '  color: rgb(99, 102, 241)', '}'])
  await waitForPreview(page, () => getComputedStyle(document.querySelector('p') ?? document.body).color !== '' &&
    [...document.querySelectorAll('style')].some((s) => s.textContent.includes('rgb(99, 102, 241)')))
})

test('the shortcuts dialog lists the keys and closes on Escape', async () => {
  const page = await freshPage()
  await toolbarButton(page, '?').click()
  const dialog = page.locator('[role="dialog"]')
  await dialog.waitFor(WAIT)
  const keys = await dialog.locator('kbd').allTextContents()
  // The eleven rows of the app's shortcuts and the two that tell the way out of an editor.
  assert.equal(keys.length, 13)
  assert.equal(keys[1], 'Ctrl + \\')
  assert.deepEqual(keys.slice(3, 5), ['Ctrl + M', 'Alt + F1'])
  assert.equal(await dialog.locator('text=On macOS, use ⌘ instead of Ctrl').count(), 1)
  await page.keyboard.press('Escape')
  await dialog.waitFor({ state: 'detached', ...WAIT })
})

// Which fonts Chromium draws the chrome with, as the engine reports it for each element: text in a text font
// (an emoji font in the stack drew digits and spaces in the middle of labels: "375" twice as wide), and the
// chrome's symbols in the fonts the app ships, whatever the system has.
// Texts of the chrome's leaf elements, by what they must be drawn with.
const TEXTS = ['375', '768', '1024', 'My Project', 'Preview', 'Console', 'Format']
const SYMBOLS = ['\u23F8', '\u21BB', '\u2600', '\u25BC']

test('the chrome draws text in a text font and its symbols in the fonts it ships', async () => {
  const page = await freshPage()
  const { context } = browser
  const wanted = [...TEXTS, ...SYMBOLS]
  const marked = await page.evaluate((texts) => {
    const found = {}
    for (const element of document.querySelectorAll('nav *, [data-ui-theme] span, [data-ui-theme] button')) {
      const text = element.childElementCount === 0 ? element.textContent.trim() : null
      if (text && texts.includes(text) && !(text in found)) {
        found[text] = String(Object.keys(found).length)
        element.setAttribute('data-font-probe', found[text])
      }
    }
    return found
  }, wanted)
  assert.deepEqual(Object.keys(marked).sort(), [...wanted].sort(), 'every probed text is on the page')
  await page.evaluate(() => document.fonts.ready)

  const cdp = await context.newCDPSession(page)
  await cdp.send('DOM.enable')
  await cdp.send('CSS.enable')
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 })
  const fontsOf = async (text) => {
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `[data-font-probe="${marked[text]}"]` })
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
    return fonts.map((font) => font.familyName)
  }
  for (const text of TEXTS) {
    const fonts = await fontsOf(text)
    assert.ok(fonts.length > 0 && fonts.every((family) => !/emoji|quillpane/i.test(family)), `"${text}" is drawn with ${fonts.join(', ')}`)
  }
  for (const symbol of SYMBOLS) {
    const fonts = await fontsOf(symbol)
    assert.ok(fonts.length === 1 && /^Quillpane (Symbols|Emoji)$/.test(fonts[0]), `"${symbol}" is drawn with ${fonts.join(', ')}`)
  }
  // The widths as a person sees them: the device width label as wide as the same digits in the text font.
  const widths = await page.evaluate((probe) => {
    const label = document.querySelector(`[data-font-probe="${probe}"]`)
    const copy = label.cloneNode(true)
    copy.style.fontFamily = 'sans-serif'
    label.after(copy)
    const result = [label.getBoundingClientRect().width, copy.getBoundingClientRect().width]
    copy.remove()
    return result
  }, marked['375'])
  assert.ok(Math.abs(widths[0] - widths[1]) < 1, `"375" is ${widths[0]} px wide, ${widths[1]} px in the text font`)
})

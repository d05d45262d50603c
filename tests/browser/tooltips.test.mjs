// Tooltip bubbles as a user sees them in Chromium: every control of the top bar, the fullscreen overlay's
// button and the tool strip, each bubble drawn where nothing clips it, centred under its control and inside
// the window. Screenshots for a person to look at go to test-output/.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { openWorkspace } from './workspace-helpers.mjs'

const outDir = new URL('../../test-output/', import.meta.url).pathname
const EDGE = 8
const GAP = 6

// The right-hand cluster of the top bar, in its order: how to find the control, the bubble's tip, its shortcut.
const cluster = [
  ['button:text-is("⏸")', 'Freeze the live preview so the iframe stops updating while you edit.'],
  ['button:text-is("↻")', 'Reload the preview iframe with your latest HTML, CSS, and JavaScript.', 'Ctrl+Enter'],
  ['button:text-is("Format")', 'Auto-format the code in the pane you are currently editing.', 'Ctrl+Shift+F'],
  ['button:text-is("A-")', 'Make editor text smaller for denser code.', 'Ctrl+-'],
  ['span:text-is("15")', 'Current Monaco editor font size in pixels.'],
  ['button:text-is("A+")', 'Make editor text larger for easier reading.', 'Ctrl+='],
  ['select', 'Change the editor and app chrome theme (dark, light, or high contrast).'],
  ['button:text-is("⬒")', 'Switch editor panes between a vertical stack and side-by-side columns.', 'Ctrl+\\'],
  ['button:text-is("⊞")', 'Expand the preview to fill the workspace; press Escape to exit.', 'Escape'],
  ['button:text-is("Templates")', 'Replace your project with a starter layout — landing page, gallery, forms, and more.'],
  ['button:text-is("Libs")', 'Toggle CDN libraries (Tailwind, GSAP, Three.js, etc.) injected into the preview.'],
  ['button:text-is("Share")', 'Copy a link that opens your project in the browser app — great for sharing demos.'],
  ['button:text-is("Export")', 'Save your project as a ZIP with index.html, style.css, and script.js ready to deploy.', 'Ctrl+Shift+E'],
  ['button:text-is("Reset")', 'Restore the default Welcome template. Click twice to confirm.'],
  ['button:text-is("?")', 'View keyboard shortcuts for save, export, layout, and editor focus.'],
]

// Hovers `trigger` and reads the one bubble shown: its box, its text, and the part of it that no scrolling
// or clipping ancestor cuts away.
async function hoverBubble(page, trigger) {
  await trigger.hover()
  const bubble = page.locator('[role="tooltip"]:visible')
  await bubble.waitFor({ timeout: 5000 })
  assert.equal(await bubble.count(), 1, 'one bubble at a time')
  const geometry = await bubble.evaluate((element) => {
    const r = element.getBoundingClientRect()
    let visible = { left: r.left, top: r.top, right: r.right, bottom: r.bottom }
    for (let up = element.parentElement; up && up !== document.documentElement; up = up.parentElement) {
      const style = getComputedStyle(up)
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue
      const c = up.getBoundingClientRect()
      visible = {
        left: Math.max(visible.left, c.left),
        top: Math.max(visible.top, c.top),
        right: Math.min(visible.right, c.right),
        bottom: Math.min(visible.bottom, c.bottom),
      }
    }
    const style = getComputedStyle(element)
    return {
      box: { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height },
      visible,
      drawn: style.visibility === 'visible' && Number(style.opacity) === 1,
      lines: [...element.childNodes].map((node) => node.textContent),
      cover: element.getAttribute('data-preview-cover'),
      viewport: { width: window.innerWidth, height: window.innerHeight },
    }
  })
  const anchor = await trigger.evaluate((element) => {
    const r = element.getBoundingClientRect()
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }
  })
  return { ...geometry, anchor }
}

function assertUnclipped(b, what) {
  assert.ok(b.drawn, `${what}: bubble drawn`)
  const cut = ['left', 'top', 'right', 'bottom'].filter((side) => Math.abs(b.visible[side] - b.box[side]) > 0.5)
  assert.deepEqual(cut, [], `${what}: no ancestor cuts the bubble (visible ${JSON.stringify(b.visible)} of ${JSON.stringify(b.box)})`)
  assert.ok(
    b.box.left >= EDGE - 0.5 && b.box.right <= b.viewport.width - EDGE + 0.5 && b.box.top >= 0 && b.box.bottom <= b.viewport.height,
    `${what}: inside the window (${JSON.stringify(b.box)})`,
  )
  assert.equal(b.cover, 'visual', `${what}: the bubble is marked as drawn over the workspace`)
}

// Centred under the control as far as the window allows, its top 6 px below the control's bottom.
function assertPlacedUnder(b, what) {
  const centre = (b.anchor.left + b.anchor.right) / 2
  const left = Math.min(Math.max(centre - b.box.width / 2, EDGE), b.viewport.width - EDGE - b.box.width)
  assert.ok(Math.abs(b.box.left - left) < 1, `${what}: left ${b.box.left}, wanted ${left}`)
  assert.ok(Math.abs(b.box.top - (b.anchor.bottom + GAP)) < 1, `${what}: top ${b.box.top}, control's bottom ${b.anchor.bottom}`)
}

test('every control of the top bar shows its bubble below it, unclipped and inside the window', async (t) => {
  const { page, errors } = await openWorkspace(t)
  await mkdir(outDir, { recursive: true })
  const right = page.locator('nav > div').nth(1)
  for (const [selector, tip, shortcut] of cluster) {
    const b = await hoverBubble(page, right.locator(selector).first())
    assert.deepEqual(b.lines, shortcut ? [tip, shortcut] : [tip], selector)
    assertUnclipped(b, selector)
    assertPlacedUnder(b, selector)
    if (selector === 'button:text-is("Format")') await page.screenshot({ path: `${outDir}tooltip-toolbar-format.png` })
    if (selector === 'button:text-is("?")') {
      // The last control sits at the window's right edge: its bubble is kept inside instead of centred.
      assert.ok(b.box.right > b.viewport.width - EDGE - 1, 'the help bubble is moved inward')
      await page.screenshot({ path: `${outDir}tooltip-toolbar-help.png` })
    }
  }
  const logo = await hoverBubble(page, page.locator('nav div[title="Tovrin Quillpane"]'))
  assert.deepEqual(logo.lines, ['Tovrin Quillpane — live HTML/CSS/JS editor.'])
  assertUnclipped(logo, 'logo')
  assertPlacedUnder(logo, 'logo')

  await page.mouse.move(700, 450)
  await page.locator('[role="tooltip"]').waitFor({ state: 'detached', timeout: 5000 })
  assert.deepEqual(errors, [])
})

test('a bubble at the bottom of the window opens above its control', async (t) => {
  const { page } = await openWorkspace(t)
  const insert = page.locator('button[title^="Insert the formatted color"]').first()
  const b = await hoverBubble(page, insert)
  assertUnclipped(b, 'tool strip')
  assert.ok(Math.abs(b.box.bottom - (b.anchor.top - GAP)) < 1, `bubble ends 6 px above the control: ${JSON.stringify(b)}`)
  await page.screenshot({ path: `${outDir}tooltip-tool-strip.png` })
})

test('keyboard focus alone shows no bubble', async (t) => {
  const { page } = await openWorkspace(t)
  await page.mouse.move(700, 450)
  await page.locator('nav button:text-is("Format")').focus()
  await page.waitForTimeout(300)
  assert.equal(await page.locator('[role="tooltip"]:visible').count(), 0)
})

test('fullscreen: "Exit Fullscreen" stays on one line, its bubble below it and inside the window', async (t) => {
  const { page } = await openWorkspace(t)
  await page.locator('nav button:text-is("⊞")').click()
  const exit = page.locator('button:text-is("Exit Fullscreen")')
  await exit.waitFor({ timeout: 10000 })
  const button = await exit.evaluate((element) => {
    const r = element.getBoundingClientRect()
    const workspace = element.closest('.flex-1.overflow-hidden.relative').getBoundingClientRect()
    const range = document.createRange()
    range.selectNodeContents(element)
    return {
      lines: new Set([...range.getClientRects()].map((line) => Math.round(line.top))).size,
      height: r.height,
      top: r.top - workspace.top,
      right: workspace.right - r.right,
      cover: element.getAttribute('data-preview-cover'),
    }
  })
  assert.equal(button.lines, 1, `one line of text: ${JSON.stringify(button)}`)
  assert.ok(button.height < 30, `one line high: ${button.height}`)
  // top-12 right-3 of the workspace
  assert.deepEqual([Math.round(button.top), Math.round(button.right)], [48, 12])
  assert.equal(button.cover, 'visual')

  const b = await hoverBubble(page, exit)
  assert.deepEqual(b.lines, ['Exit fullscreen preview and return to the split layout.', 'Escape'])
  assertUnclipped(b, 'Exit Fullscreen')
  assertPlacedUnder(b, 'Exit Fullscreen')
  assert.ok(b.box.top > b.anchor.bottom, 'the bubble does not cover the button')
  await page.screenshot({ path: `${outDir}tooltip-exit-fullscreen.png` })
})

test('on an Apple platform the Export bubble reads "Ctrl" like the other toolbar shortcuts', async (t) => {
  const { page } = await openWorkspace(t)
  await page.addInitScript(() => {
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' })
  })
  await page.reload()
  await page.locator('.monaco-editor').first().waitFor({ timeout: 30000 })
  const right = page.locator('nav > div').nth(1)
  const b = await hoverBubble(page, right.locator('button:text-is("Export")'))
  assert.deepEqual(b.lines.slice(1), ['Ctrl+Shift+E'])
  assert.match(await right.locator('button:text-is("Export")').getAttribute('title'), /\(Ctrl\+Shift\+E\)$/)
  // The shortcuts dialog does adapt its rows on this platform.
  await right.locator('button:text-is("?")').click()
  assert.ok((await page.locator('kbd').allTextContents()).some((keys) => keys.includes('⌘')))
})

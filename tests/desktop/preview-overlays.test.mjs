// The page's own overlays over the desktop preview, on the real screen: a rounded menu, button or tooltip shows
// the preview at its corners, and a dialog dims the live page behind it instead of hiding it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { RENDERERS, waitFor, withDesktop } from './harness.mjs'
import { clickButtonLabelled, clickButtonStartingWith, menuKeys, pageText } from './ui-support.mjs'
import { pixelAt, replacePane, screenPoint, screenshot, slotRect } from './preview-support.mjs'

const isRed = ([r, g, b]) => r > 200 && g < 60 && b < 60
// Red seen through a dark, see-through backdrop.
const isDimmedRed = ([r, g, b]) => r > 40 && r < 200 && g < 40 && b < 40

// A red page in the preview; the point near the area's bottom-left corner shows it.
async function redPage(d, s, win) {
  // Text in the same red: a taller dialog's corner may lie over the page's words.
  await replacePane(s, 'css', 'html, body { margin: 0; height: 100%; background: #ff0000; color: #ff0000; }')
  await replacePane(s, 'js', '')
  return redArea(d, s, win)
}
async function redArea(d, s, win) {
  const area = await slotRect(s)
  const inside = await screenPoint(d, s, win, area.x + 5, area.y + area.height - 5)
  await waitFor(async () => isRed(await pixelAt(d, inside)), { what: 'the red page' })
  return { area, inside }
}

// The box and corner radius of the first shown element that matches `css` and whose text starts with `text`
// (a menu by its header, not a tooltip shown at the same time).
const box = (s, css, text = '', minHeight = 60) =>
  waitFor(() => s.execute(`const e = [...document.querySelectorAll(arguments[0])].find((m) => m.textContent.startsWith(arguments[1])
      && m.getBoundingClientRect().height > arguments[2]);
    if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height, radius: parseFloat(getComputedStyle(e).borderTopLeftRadius) }`, [css, text, minHeight]),
  { what: `${css} "${text}"` })

// The pixel that holds a box's bottom-right corner: outside its rounded shape for any radius of 4 px or more.
const bottomRight = (b) => ({ x: Math.ceil(b.x + b.width) - 1, y: Math.ceil(b.y + b.height) - 1 })

// The real pointer of the page (WebDriver's) over the middle of the button labelled `label`.
async function hover(s, label) {
  const at = await s.execute(`const r = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]).getBoundingClientRect()
    return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) }`, [label])
  await s.cmd('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: 'viewport', x: at.x, y: at.y }] }] })
}

const HOME = '\uE011'
const closeMenu = (s) => s.execute("document.querySelector('[data-preview-cover=input]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))")
const fullscreen = async (s) => s.click(await s.find('nav button[title^="Expand the preview"]'))
const exitFullscreen = (s) => clickButtonLabelled(s, 'Exit Fullscreen')

// The covers and the close prompt in each renderer: the fallback one is what users with broken GPU drivers get.
for (const renderer of RENDERERS) {
  // On Wayland in the renderer users get.
  for (const backend of renderer === 'default' ? ['x11', 'wayland'] : ['x11']) {
    test(`rounded overlays over the preview show the page at their corners, in the ${renderer} renderer${backend === 'wayland' ? ', on Wayland' : ''}`, async (t) => {
      await withDesktop({ renderer, backend }, async (d) => {
        const { s, win } = await d.startWithEditors()
        await redPage(d, s, win)
        const overlays = [
          { name: 'the Libs menu', open: () => clickButtonStartingWith(s, 'Libs'), cover: ['[data-preview-cover="visual"]', 'CDN Libraries'], close: () => closeMenu(s) },
          { name: 'the Templates menu', open: () => clickButtonStartingWith(s, 'Templates'), cover: ['[data-preview-cover="visual"]', 'Starter Templates'], close: () => closeMenu(s) },
          { name: '"Exit Fullscreen"', open: () => fullscreen(s), cover: ['button', 'Exit Fullscreen', 10], close: () => exitFullscreen(s) },
          {
            name: 'the tooltip of "Exit Fullscreen"',
            open: async () => {
              await fullscreen(s)
              await waitFor(() => s.execute("return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Exit Fullscreen')"), { what: 'Exit Fullscreen' })
              await hover(s, 'Exit Fullscreen')
            },
            cover: ['[role=tooltip]', 'Exit fullscreen preview', 10],
            close: () => exitFullscreen(s),
          },
          {
            // The editors narrowed to their least with the keys of the handle: the preview then reaches under the top
            // bar's project menu.
            name: 'the project menu',
            open: async () => {
              await s.execute("document.querySelector('[role=separator][aria-label=\"Resize editors and preview\"]').focus()")
              await s.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: HOME }, { type: 'keyUp', value: HOME }] }] })
              await s.execute("document.querySelector('button[title^=\"Open a saved workspace\"]').click()")
            },
            cover: ['[data-preview-cover="visual"]', 'Projects'],
            close: () => closeMenu(s),
          },
        ]
        // Each overlay a row of its own: one that fails is closed, and the next is still tried.
        for (const overlay of overlays) {
          await t.test(overlay.name, async () => {
            await overlay.open()
            let gone = async () => true
            try {
              const shape = await box(s, ...overlay.cover)
              const { area } = await redArea(d, s, win)
              assert.ok(shape.radius >= 4, `the corners of ${overlay.name} are round (${shape.radius} px)`)
              assert.ok(shape.x + shape.width <= area.x + area.width && shape.y + shape.height > area.y, `${overlay.name} lies over the preview`)
              // Its bottom-right corner lies over the preview: inside its box, outside its rounded shape.
              const c = bottomRight(shape)
              const corner = await screenPoint(d, s, win, c.x, c.y)
              const middle = await screenPoint(d, s, win, shape.x + shape.width / 2, shape.y + shape.height - Math.min(10, shape.height / 2))
              gone = async () => isRed(await pixelAt(d, middle)) || (await slotRect(s)).width !== area.width
              await waitFor(async () => !isRed(await pixelAt(d, middle)), { what: `${overlay.name} drawn over the preview` })
              await screenshot(d, `preview-corner-${renderer}-${backend}-${overlay.name.replace(/\W+/g, '-').replace(/^-|-$/g, '').toLowerCase()}.png`)
              assert.ok(isRed(await pixelAt(d, corner)), `the corner of ${overlay.name} shows ${await pixelAt(d, corner)}, not the page`)
            } finally {
              await overlay.close()
              await waitFor(gone, { what: `${overlay.name} to go` })
            }
          })
        }
      })
    })

    test(`a dialog over the preview dims the live page behind it, in the ${renderer} renderer${backend === 'wayland' ? ', on Wayland' : ''}`, async () => {
      await withDesktop({ renderer, backend }, async (d) => {
        const { s, win } = await d.startWithEditors()
        const { area, inside } = await redPage(d, s, win)
        const over = (p) => p.x > area.x && p.x < area.x + area.width && p.y > area.y && p.y < area.y + area.height
        const dialogs = [
          { name: 'Keyboard Shortcuts', open: () => clickButtonStartingWith(s, '?'), close: () => s.execute("document.querySelector('[role=dialog] button').click()") },
          { name: 'Save changes?', open: () => d.requestClose(win), close: () => s.execute("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Cancel').click()") },
          { name: 'About', shows: 'Check for Updates', open: () => menuKeys(d, win, 'F10', 'Left', 'Down', 'Return'), close: () => s.execute("document.querySelector('[data-testid=about-backdrop]').click()") },
        ]
        for (const dialog of dialogs) {
          await dialog.open()
          await waitFor(async () => (await pageText(s)).includes(dialog.shows ?? dialog.name), { what: `the ${dialog.name} dialog` })
          const panel = await box(s, '[role=dialog]')
          const corners = [[1, 1], [panel.width - 1, 1], [1, panel.height - 1], [panel.width - 1, panel.height - 1]].map(([x, y]) => ({ x: panel.x + x, y: panel.y + y }))
          const onPreview = corners.find(over)
          assert.ok(onPreview, `a corner of ${dialog.name} ${JSON.stringify(panel)} lies over the preview ${JSON.stringify(area)}`)
          const corner = await screenPoint(d, s, win, onPreview.x, onPreview.y)
          await waitFor(async () => !isRed(await pixelAt(d, inside)), { what: `the backdrop of ${dialog.name}` })
          await screenshot(d, `preview-under-${dialog.name.replace(/\W+/g, '-').toLowerCase()}.png`)
          assert.ok(isDimmedRed(await pixelAt(d, inside)), `${dialog.name}: the page behind shows ${await pixelAt(d, inside)}`)
          assert.ok(isDimmedRed(await pixelAt(d, corner)), `${dialog.name}: the panel's corner shows ${await pixelAt(d, corner)}`)
          await dialog.close()
          await waitFor(async () => isRed(await pixelAt(d, inside)), { what: `the page again after ${dialog.name}` })
        }
      })
    })
  }
}

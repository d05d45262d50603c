// The page's own overlays over the desktop preview, on the real screen: a rounded menu shows the preview at its
// corners, and a dialog dims the live page behind it instead of hiding it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor } from './harness.mjs'
import { clickButtonStartingWith, pageText } from './ui-support.mjs'
import { openProgram, pixelAt, replacePane, screenPoint, screenshot, slotRect } from './preview-support.mjs'

const isRed = ([r, g, b]) => r > 200 && g < 60 && b < 60
// Red seen through a dark, see-through backdrop.
const isDimmedRed = ([r, g, b]) => r > 40 && r < 200 && g < 40 && b < 40

async function redPage(d, s, win) {
  await replacePane(s, 'css', 'html, body { margin: 0; height: 100%; background: #ff0000; }')
  await replacePane(s, 'js', '')
  const area = await slotRect(s)
  const inside = await screenPoint(d, s, win, area.x + 5, area.y + area.height - 5)
  await waitFor(async () => isRed(await pixelAt(d, inside)), { what: 'the red page' })
  return { area, inside }
}

const box = (s, css) =>
  waitFor(() => s.execute(`const e = [...document.querySelectorAll(arguments[0])].find((m) => m.getBoundingClientRect().height > 60);
    if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height, radius: parseFloat(getComputedStyle(e).borderTopLeftRadius) }`, [css]),
  { what: css })

test('a rounded menu over the preview shows the page at its corners', async (t) => {
  const { d, s, win } = await openProgram(t)
  const { area } = await redPage(d, s, win)
  await clickButtonStartingWith(s, 'Libs')
  const menu = await box(s, '[data-preview-cover="visual"]')
  assert.ok(menu.radius >= 4, `the menu's corners are round (${menu.radius} px)`)
  assert.ok(menu.x + menu.width <= area.x + area.width && menu.y + menu.height > area.y, 'the menu lies over the preview')
  // The menu's bottom-right corner lies over the preview: inside its box, outside its rounded shape.
  const corner = await screenPoint(d, s, win, menu.x + menu.width - 1, menu.y + menu.height - 1)
  const middle = await screenPoint(d, s, win, menu.x + menu.width / 2, menu.y + menu.height - 10)
  await waitFor(async () => !isRed(await pixelAt(d, middle)), { what: 'the menu drawn over the preview' })
  await screenshot(d, 'preview-menu-corner.png')
  assert.ok(isRed(await pixelAt(d, corner)), `the menu's corner shows ${await pixelAt(d, corner)}, not the page`)
})

test('a dialog over the preview dims the live page behind it', async (t) => {
  const { d, s, win } = await openProgram(t)
  const { area, inside } = await redPage(d, s, win)
  const over = (p) => p.x > area.x && p.x < area.x + area.width && p.y > area.y && p.y < area.y + area.height
  const dialogs = [
    { name: 'Keyboard Shortcuts', open: () => clickButtonStartingWith(s, '?'), close: () => s.execute("document.querySelector('[role=dialog] button').click()") },
    { name: 'Save changes?', open: () => d.requestClose(win), close: () => s.execute("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Cancel').click()") },
  ]
  for (const dialog of dialogs) {
    await dialog.open()
    await waitFor(async () => (await pageText(s)).includes(dialog.name), { what: `the ${dialog.name} dialog` })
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

// The symbols of the chrome that Debian's default fonts lack (the pause sign, the About dialog's emoji) are
// drawn as glyphs in the real window, not as the empty box a missing glyph gives. Each one is compared in a
// screenshot of the window with that box: a copy of the same element whose character no font holds.
// The screenshots go to test-output/ for a person to look at.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { desktop, pageListens, waitFor } from './harness.mjs'
import { waitForEditors, windowShot } from './screen.mjs'

const run = promisify(execFile)
const outDir = new URL('../../test-output/', import.meta.url).pathname
// The last private-use code point of plane 16: no font assigns it a glyph.
const MISSING = '\u{10FFFD}'

// Puts a copy of each element named by a selector beside it, with MISSING as its text, and returns the
// text rectangles of both in window pixels (the page starts below the menu bar).
const markReferences = `const [selectors, windowHeight, missing] = arguments
  const top = windowHeight - window.innerHeight
  const box = (element) => {
    const range = document.createRange()
    range.selectNodeContents(element)
    const r = range.getBoundingClientRect()
    const x = Math.floor(r.left)
    const y = Math.floor(r.top)
    return { x, y: y + top, width: Math.ceil(r.right) - x, height: Math.ceil(r.bottom) - y }
  }
  // All copies first: each one may move the others (centred text).
  const pairs = selectors.map((selector) => {
    const glyph = document.querySelector(selector)
    if (!glyph) return null
    const reference = glyph.cloneNode(false)
    reference.textContent = missing
    reference.setAttribute('data-glyph-reference', '')
    glyph.after(reference)
    return [glyph, reference]
  })
  return pairs.map((pair) => pair && { text: pair[0].textContent, glyph: box(pair[0]), reference: box(pair[1]) })`

// The pixels of a rectangle that differ from its most common colour (the background): their bounding box
// and a mask of them inside it, and how many colours they have.
function ink(shot, { x, y, width, height }) {
  const counts = new Map()
  for (let j = y; j < y + height; j++) for (let i = x; i < x + width; i++) {
    const key = shot.hex(i, j)
    counts.set(key, (counts.get(key) ?? 0) + 1)
  }
  const background = [...counts].sort((a, b) => b[1] - a[1])[0][0].slice(1).match(/../g).map((h) => parseInt(h, 16))
  const points = []
  const colours = new Set()
  for (let j = y; j < y + height; j++) for (let i = x; i < x + width; i++) {
    const c = shot.rgb(i, j)
    if (c.reduce((sum, v, k) => sum + Math.abs(v - background[k]), 0) > 60) {
      points.push([i - x, j - y])
      colours.add(shot.hex(i, j))
    }
  }
  if (!points.length) return { count: 0, colours: 0 }
  const left = Math.min(...points.map((p) => p[0]))
  const top = Math.min(...points.map((p) => p[1]))
  const w = Math.max(...points.map((p) => p[0])) - left + 1
  const h = Math.max(...points.map((p) => p[1])) - top + 1
  const mask = new Set(points.map(([i, j]) => `${i - left},${j - top}`))
  return { count: points.length, colours: colours.size, width: w, height: h, mask }
}

// True when two inks have the same outline: boxes equal to a pixel, and nearly every inked pixel of each
// has one of the other within a pixel (the same glyph lands on other pixel fractions in other places).
function sameShape(a, b) {
  if (!a.count || !b.count || Math.abs(a.width - b.width) > 1 || Math.abs(a.height - b.height) > 1) return false
  const near = (mask, point) => {
    const [i, j] = point.split(',').map(Number)
    for (let dj = -1; dj <= 1; dj++) for (let di = -1; di <= 1; di++) if (mask.has(`${i + di},${j + dj}`)) return true
    return false
  }
  const covered = (from, to) => [...from.mask].filter((point) => near(to.mask, point)).length / from.mask.size
  return covered(a, b) > 0.9 && covered(b, a) > 0.9
}

async function assertDrawn(t, app, win, selectors, file) {
  const { height } = await t.windowInfo(win)
  const marks = await app.execute(markReferences, [selectors, height, MISSING])
  marks.forEach((mark, i) => assert.ok(mark, `${selectors[i]} is on the page`))
  const shot = await windowShot(t, app, win, join(outDir, file))
  for (const mark of marks) {
    const glyph = ink(shot, mark.glyph)
    const box = ink(shot, mark.reference)
    assert.ok(box.count > 0, `the missing-glyph box beside "${mark.text}" is drawn (see ${file})`)
    assert.ok(glyph.count > 0, `"${mark.text}" leaves ink (see ${file})`)
    assert.ok(
      !sameShape(glyph, box),
      `"${mark.text}" is drawn as the missing-glyph box: ${glyph.width}x${glyph.height} in ${glyph.colours} colours (see ${file})`,
    )
  }
  await app.execute("document.querySelectorAll('[data-glyph-reference]').forEach((element) => element.remove())")
}

test('the pause sign and the About dialog emoji are drawn by a font, not as missing-glyph boxes', async () => {
  await mkdir(outDir, { recursive: true })
  const t = await desktop()
  try {
    const app = await t.webdriver()
    await waitForEditors(app)
    await pageListens(app)
    const win = await t.findWindow('Tovrin Quillpane')
    // The pause button of the top bar (its glyph sits in the button itself).
    const pause = await app.execute(`const b = [...document.querySelectorAll('nav button')].find((b) => b.textContent === '\u23F8')
      if (b) b.setAttribute('data-glyph', 'pause'); return !!b`)
    assert.ok(pause, 'the pause button')
    await assertDrawn(t, app, win, ['nav button[data-glyph="pause"]'], 'window-glyph-pause.png')

    // Help › About Tovrin Quillpane, as a user opens it: F10, round to Help, its first item.
    await run('xdotool', ['windowfocus', '--sync', win], { env: t.env })
    for (const key of ['F10', 'Left', 'Down', 'Return']) {
      await run('xdotool', ['key', '--clearmodifiers', key], { env: t.env })
      await new Promise((ok) => setTimeout(ok, 300))
    }
    await waitFor(() => app.execute("return !!document.querySelector('[role=dialog] [aria-label=llama]')"), {
      what: 'the About dialog',
    })
    await assertDrawn(t, app, win, ['[role=dialog] [aria-label=love]', '[role=dialog] [aria-label=llama]'], 'window-glyph-about.png')
  } finally {
    await t.close()
  }
})

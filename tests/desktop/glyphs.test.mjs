// The chrome's symbols (the pause sign, the preview's background sign, the About dialog's llama) are drawn in
// the real window with the glyphs of the fonts the app ships, whatever fonts the system has: each one is
// compared, in a screenshot of the window, with a copy of it drawn in those same font files, loaded into the
// page by the test itself. The program runs in font sets of the test's own making (fontconfig files), so the
// outcome does not depend on the machine's fonts: Debian's default fonts alone (a package installed without
// its recommendations), with the colour emoji font, and with the fallback fonts that ghostscript brings.
// The screenshots go to test-output/ for a person to look at.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { access, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { waitFor, withDesktop } from './harness.mjs'
import { windowShot } from './screen.mjs'
import { menuKeys } from './ui-support.mjs'

const outDir = new URL('../../test-output/', import.meta.url).pathname
const assets = new URL('../../frontend/src/assets/', import.meta.url).pathname
const FONTS = '/usr/share/fonts'
const FONT_SETS = [
  ['Debian\'s default fonts alone', ['truetype/dejavu']],
  ['with the colour emoji font', ['truetype/dejavu', 'truetype/noto']],
  ['with ghostscript\'s fallback fonts', ['truetype/dejavu', 'truetype/droid', 'opentype/urw-base35']],
]
const REFERENCE = '"qp-reference-symbols", "qp-reference-emoji"'

// The shipped font files as faces of the page's own, under names of the test's.
const loadReferenceFonts = `const [faces, done] = arguments
  Promise.all(faces.map(async ([name, base64]) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))
    const face = new FontFace(name, bytes)
    document.fonts.add(await face.load())
  })).then(() => done(true), (error) => done(String(error)))`

// Puts a copy of each element named by a selector beside it, drawn in the reference faces, and returns the
// text rectangles of both in window pixels (the page starts below the menu bar).
const markReferences = `const [selectors, windowHeight, family] = arguments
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
    reference.textContent = glyph.textContent
    reference.style.fontFamily = family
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
  const marks = await app.execute(markReferences, [selectors, height, REFERENCE])
  marks.forEach((mark, i) => assert.ok(mark, `${selectors[i]} is on the page`))
  // The default renderer shows a frame a little after the page drew it: the references just added may not be on
  // screen yet at the first shot, so shots are taken until every mark and its reference are (or the wait ends).
  let shot
  const shown = () => marks.every((mark) => ink(shot, mark.glyph).count > 0 && ink(shot, mark.reference).count > 0)
  await waitFor(async () => (shot = await windowShot(t, app, win, join(outDir, file))) && shown(), {
    what: 'the marks and their references on screen',
    timeoutMs: 10000,
  }).catch(() => undefined)
  for (const mark of marks) {
    const glyph = ink(shot, mark.glyph)
    const reference = ink(shot, mark.reference)
    assert.ok(reference.count > 0, `the shipped font draws "${mark.text}" (see ${file})`)
    assert.ok(glyph.count > 0, `"${mark.text}" leaves ink (see ${file})`)
    assert.ok(
      sameShape(glyph, reference),
      `"${mark.text}" is not drawn with the app's own glyph: ${glyph.width}x${glyph.height} in ${glyph.colours} colours, ` +
        `the glyph ${reference.width}x${reference.height} in ${reference.colours} (see ${file})`,
    )
  }
  await app.execute("document.querySelectorAll('[data-glyph-reference]').forEach((element) => element.remove())")
}

// A fontconfig file that offers the fonts of these folders and no others.
async function fontSet(home, folders) {
  for (const folder of folders) await access(join(FONTS, folder))
  const file = join(home, 'fonts.conf')
  await writeFile(file, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
${folders.map((folder) => `  <dir>${join(FONTS, folder)}</dir>`).join('\n')}
  <cachedir>${join(home, 'fontconfig-cache')}</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
`)
  return file
}

for (const [name, folders] of FONT_SETS) {
  test(`the chrome's symbols are drawn with the app's own glyphs, ${name}`, async (ctx) => {
    await mkdir(outDir, { recursive: true })
    const slug = folders.map((folder) => folder.split('/').pop()).join('-')
    const home = await mkdtemp(join(tmpdir(), 'qp-fonts-'))
    ctx.after(() => rm(home, { recursive: true, force: true }))
    await withDesktop({ env: { FONTCONFIG_FILE: await fontSet(home, folders) } }, async (t) => {
      const { s: app, win } = await t.startWithEditors()
      const faces = await Promise.all([['qp-reference-symbols', 'quillpane-symbols.ttf'], ['qp-reference-emoji', 'quillpane-emoji.ttf']]
        .map(async ([face, file]) => [face, (await readFile(join(assets, file))).toString('base64')]))
      assert.equal(await app.executeAsync(loadReferenceFonts, [faces]), true, 'the shipped fonts load as reference faces')
      // The pause button of the top bar (its glyph sits in the button itself) and the preview's background sign.
      const marked = await app.execute(`const pause = [...document.querySelectorAll('nav button')].find((b) => b.textContent === '\u23F8')
        const background = document.querySelector('button[title^="Preview background"]')
        pause?.setAttribute('data-glyph', 'pause')
        background?.setAttribute('data-glyph', 'background')
        return !!pause && !!background`)
      assert.ok(marked, 'the pause and background buttons')
      await assertDrawn(t, app, win, ['nav button[data-glyph="pause"]', 'button[data-glyph="background"]'], `window-glyph-toolbar-${slug}.png`)

      // Help › About Tovrin Quillpane, as a user opens it: F10, round to Help, its first item.
      await menuKeys(t, win, 'F10', 'Left', 'Down', 'Return')
      await waitFor(() => app.execute("return !!document.querySelector('[role=dialog] [aria-label=llama]')"), {
        what: 'the About dialog',
      })
      await assertDrawn(t, app, win, ['[role=dialog] [aria-label=llama]'], `window-glyph-about-${slug}.png`)
    })
  })
}

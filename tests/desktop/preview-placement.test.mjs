// The preview's own view lies exactly over its area of the app page, whatever zoom the engine gives the page:
// text scaling (GDK_DPI_SCALE) and the view's zoom level zoom the page's CSS pixels, a window scale (GDK_SCALE,
// or the output's scale on Wayland) does not; in both renderers. Seen on the screen: the app page marks the area
// (and a ring around it) under the preview, which must hide the mark whole and leave the ring whole; then a cover
// of the page over the middle of the area shows exactly over its element, and the mark nowhere.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { RENDERERS, waitFor, withDesktop } from './harness.mjs'
import { LONG, slotRect } from './preview-support.mjs'
import { windowShot } from './screen.mjs'

const RED_PAGE = '<!doctype html><html><head><style>html, body { margin: 0; height: 100%; background: #ff0000; }</style></head><body></body></html>\n'
const isRed = ([r, g, b]) => r > 200 && g < 60 && b < 60
const isMark = ([r, g, b]) => r < 60 && g > 200 && b < 60
const isRing = ([r, g, b]) => r < 60 && g < 60 && b > 200
const isCover = ([r, g, b]) => r > 200 && g < 60 && b > 200
const RING = 4

const scales = [
  { name: 'text scaled by 1.25', env: { GDK_DPI_SCALE: '1.25' }, zoom: 1.25 },
  { name: 'text scaled by 1.5', env: { GDK_DPI_SCALE: '1.5' }, zoom: 1.5 },
  { name: 'a window scale of 2', env: { GDK_SCALE: '2' } },
  // The view's own zoom level (the engine's API; the test program sets it, nothing in the program does).
  { name: 'the view zoomed to 1.5', env: { QP_TEST_ZOOM_LEVEL: '1.5' }, zoom: 1.5 },
  { name: 'the view zoomed to 0.8', env: { QP_TEST_ZOOM_LEVEL: '0.8' }, zoom: 0.8 },
]

// On Wayland too, in the default renderer, for the zoomed pages; a window scale is the output's there (1.5 is
// drawn at GTK's 2 and shrunk by the compositor).
const outputScales = [
  { name: 'an output scale of 1.5', outputScale: 1.5 },
  { name: 'an output scale of 2', outputScale: 2 },
]
const rows = [
  ...RENDERERS.flatMap((renderer) => scales.flatMap((scale) => [
    { renderer, scale, backend: 'x11' },
    ...(renderer === 'default' && scale.zoom ? [{ renderer, scale, backend: 'wayland' }] : []),
  ])),
  ...outputScales.map((scale) => ({ renderer: 'default', scale, backend: 'wayland' })),
]

for (const { renderer, scale, backend } of rows) {
  test(`the preview lies over its area with ${scale.name}, in the ${renderer} renderer${backend === 'wayland' ? ', on Wayland' : ''}`, async () => {
    await withDesktop({ renderer, env: scale.env, backend, outputScale: scale.outputScale }, async (d) => {
      const file = join(d.home, 'red.html')
      await writeFile(file, RED_PAGE)
      const { s, win } = await d.startWithEditors({ args: [file] })
      const area = await slotRect(s)
      // Beneath the preview, in the app page: a green mark over the area, and a blue ring around it.
      await s.execute(`const [a, ring] = arguments; const mark = document.createElement('div');
        mark.id = 'placement-mark';
        mark.style.cssText = 'position: fixed; z-index: 2147483647; pointer-events: none; background: #00ff00; box-sizing: content-box;'
          + 'left: ' + a.x + 'px; top: ' + a.y + 'px; width: ' + a.width + 'px; height: ' + a.height + 'px; outline: ' + ring + 'px solid #0000ff';
        document.body.append(mark)`, [area, RING])
      await mkdir('test-output', { recursive: true })
      const path = join('test-output', `preview-placement-${backend === 'wayland' ? 'wayland-' : ''}${renderer}-${scale.name.replace(/\W+/g, '-')}.png`)
      const shot = await waitFor(async () => {
        const image = await windowShot(d, s, win, path)
        let reds = 0
        let rings = 0
        for (let y = 0; y < image.height; y += 2) {
          for (let x = 0; x < image.width; x += 2) {
            reds += isRed(image.rgb(x, y))
            rings += isRing(image.rgb(x, y))
          }
        }
        return reds > 1000 && rings > 100 && image
      }, { ...LONG, what: 'the red page in the preview and the ring around its area' })
      // The page is zoomed as the row says: its CSS pixels are that many of the window's.
      if (scale.zoom) {
        const cssWidth = await s.execute('return window.innerWidth')
        assert.ok(Math.abs(shot.width / cssWidth - scale.zoom) < 0.02, `the page is ${cssWidth} CSS pixels wide in a window of ${shot.width}`)
      }
      // Where the preview shows (long runs of red: the CSS pane's colour swatch is red too), and whether the
      // mark shows anywhere beside it.
      let box = null
      let marks = 0
      for (let y = 0; y < shot.height; y++) {
        for (let x = 0, run = 0; x < shot.width; x++) {
          const pixel = shot.rgb(x, y)
          if (isMark(pixel)) marks++
          run = isRed(pixel) ? run + 1 : 0
          if (run < 100) continue
          box = box ?? { left: x, top: y, right: x, bottom: y }
          box.left = Math.min(box.left, x - run + 1)
          box.right = Math.max(box.right, x)
          box.bottom = y
        }
      }
      assert.equal(marks, 0, `the preview (${JSON.stringify(box)}) leaves ${marks} pixels of its area uncovered, see ${path}`)
      // The ring lies just outside the area on every side the window shows.
      const middle = { x: Math.round((box.left + box.right) / 2), y: Math.round((box.top + box.bottom) / 2) }
      const outside = [
        ['left', box.left - 2, middle.y],
        ['right', box.right + 2, middle.y],
        ['top', middle.x, box.top - 2],
        ['bottom', middle.x, box.bottom + 2],
      ].filter(([, x, y]) => x >= 0 && y >= 0 && x < shot.width && y < shot.height)
      assert.ok(outside.length >= 2, `the window shows the area's edges (${JSON.stringify(box)})`)
      for (const [side, x, y] of outside)
        assert.ok(isRing(shot.rgb(x, y)), `beyond the preview's ${side} edge at ${x},${y}: ${shot.rgb(x, y)}, not the ring around its area (${path})`)

      // A cover over the middle of the area: the app page's element shows through the preview exactly there.
      const element = { x: Math.round(area.x + area.width / 4), y: Math.round(area.y + area.height / 4), width: Math.round(area.width / 2), height: Math.round(area.height / 2) }
      await s.execute(`const e = arguments[0]; const cover = document.createElement('div');
        cover.dataset.previewCover = 'visual';
        cover.style.cssText = 'position: fixed; z-index: 2147483647; pointer-events: none; background: #ff00ff;'
          + 'left: ' + e.x + 'px; top: ' + e.y + 'px; width: ' + e.width + 'px; height: ' + e.height + 'px';
        document.body.append(cover)`, [element])
      const coverPath = path.replace(/\.png$/, '-cover.png')
      const covered = await waitFor(async () => {
        const image = await windowShot(d, s, win, coverPath)
        let shown = 0
        for (let y = 0; y < image.height; y += 2) for (let x = 0; x < image.width; x += 2) shown += isCover(image.rgb(x, y))
        return shown > 1000 && image
      }, { ...LONG, what: 'the cover over the preview' })
      // Pixels of the shot in one CSS pixel (the zoom, times a window scale, times the output's scale in grim's
      // shot); the page fills the window below the menu bar. A window bigger than the screen shows cut.
      const [cssWidth, cssHeight] = await s.execute('return [window.innerWidth, window.innerHeight]')
      const { width, height } = await d.windowInfo(win)
      const factor = (width * (scale.outputScale ?? 1)) / cssWidth
      const top = height * (scale.outputScale ?? 1) - cssHeight * factor
      const within = (v, end) => Math.min(Math.max(v, 0), end - 1)
      const want = {
        left: within(element.x * factor, covered.width),
        top: within(top + element.y * factor, covered.height),
        right: within((element.x + element.width) * factor, covered.width),
        bottom: within(top + (element.y + element.height) * factor, covered.height),
      }
      let seen = null
      let marksBeside = 0
      let holes = 0
      for (let y = 0; y < covered.height; y++) {
        for (let x = 0; x < covered.width; x++) {
          const pixel = covered.rgb(x, y)
          const inside = x > want.left + 2 && x < want.right - 3 && y > want.top + 2 && y < want.bottom - 3
          // The cover's edge pixels may show the page's own edge around its element.
          const edge = x > want.left - 3 && x < want.right + 2 && y > want.top - 3 && y < want.bottom + 2 && !inside
          if (isMark(pixel) && !edge) marksBeside++
          if (inside && !isCover(pixel)) holes++
          if (!isCover(pixel)) continue
          seen = seen ?? { left: x, top: y, right: x, bottom: y }
          seen.left = Math.min(seen.left, x)
          seen.right = Math.max(seen.right, x)
          seen.bottom = y
        }
      }
      const wanted = Object.fromEntries(Object.entries(want).map(([k, v]) => [k, Math.round(v)]))
      assert.equal(marksBeside, 0, `the cover's hole shows ${marksBeside} pixels of the area's mark, see ${coverPath}`)
      assert.equal(holes, 0, `${holes} pixels of the cover ${JSON.stringify(wanted)} show something else, see ${coverPath}`)
      for (const side of ['left', 'top', 'right', 'bottom'])
        assert.ok(Math.abs(seen[side] - want[side]) <= 3, `the cover shows at ${JSON.stringify(seen)}, its element at ${JSON.stringify(wanted)} (${coverPath})`)
    })
  })
}

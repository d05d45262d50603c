// The whole window in each interface theme, in the real program under Xvfb: one screenshot per theme in
// test-output/, and the chrome's colours checked in the captured pixels.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdir, readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { inflateSync } from 'node:zlib'
import { desktop, waitFor } from './harness.mjs'

const run = promisify(execFile)
const outDir = new URL('../../test-output/', import.meta.url).pathname

// Enough of PNG for ImageMagick's 8-bit, non-interlaced RGB or RGBA output: the colour at one pixel.
function pngReader(bytes) {
  const width = bytes.readUInt32BE(16)
  const height = bytes.readUInt32BE(20)
  const channels = { 2: 3, 6: 4 }[bytes[25]]
  assert.ok(bytes[24] === 8 && channels && bytes[28] === 0, 'an 8-bit RGB(A) PNG without interlace')
  const idat = []
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at)
    if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') idat.push(bytes.subarray(at + 8, at + 8 + length))
    at += 12 + length
  }
  const raw = inflateSync(Buffer.concat(idat))
  const stride = width * channels
  const pixels = Buffer.alloc(height * stride)
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)]
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x]
      const a = x >= channels ? pixels[y * stride + x - channels] : 0
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0
      const p = a + b - c
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a : Math.abs(p - b) <= Math.abs(p - c) ? b : c
      pixels[y * stride + x] = (value + [0, a, b, (a + b) >> 1, paeth][filter]) & 0xff
    }
  }
  return {
    width,
    height,
    hex(x, y) {
      const at = y * stride + x * channels
      return '#' + [0, 1, 2].map((i) => pixels[at + i].toString(16).padStart(2, '0')).join('')
    },
  }
}

const themes = [
  { value: 'vs-dark', chrome: 'dark', editor: 'vs-dark', panel: '#161b22' },
  { value: 'vs-light', chrome: 'light', editor: 'vs', panel: '#f6f8fa' },
  { value: 'hc-black', chrome: 'hc', editor: 'hc-black', panel: '#0a0a0a' },
]

test('the window at 1400 x 900 in each theme: chrome and editors switch together', async () => {
  await mkdir(outDir, { recursive: true })
  const t = await desktop({ dbus: true })
  try {
    const app = await t.webdriver()
    await waitFor(() => app.execute("return document.querySelectorAll('.monaco-editor .view-line').length > 10"), {
      timeoutMs: 60000,
      what: 'the three editors',
    })
    const win = await t.findWindow('Tovrin Quillpane')
    const { width, height } = await t.windowInfo(win)
    assert.deepEqual([width, height], [1400, 900])

    for (const theme of themes) {
      await app.click(await app.find(`nav select option[value="${theme.value}"]`))
      await waitFor(
        () =>
          app.execute(
            'return document.documentElement.dataset.uiTheme === arguments[0] && document.querySelector(".monaco-editor").classList.contains(arguments[1])',
            [theme.chrome, theme.editor],
          ),
        { what: `the ${theme.chrome} theme` },
      )
      // Two frames, so the web view has painted the new colours before X is asked for the window's pixels.
      await app.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))')
      const file = join(outDir, `window-theme-${theme.chrome}.png`)
      await run('import', ['-window', win, `png:${file}`], { env: t.env, timeout: 30000 })

      const shot = pngReader(await readFile(file))
      assert.deepEqual([shot.width, shot.height], [1400, 900])
      // The page fills the window below the menu bar: sample the top bar's empty middle and the tool strip's edge.
      const place = await app.execute(`const nav = document.querySelector('nav').getBoundingClientRect()
        const strip = document.querySelector('#root > div > div:last-child').getBoundingClientRect()
        return { top: arguments[0] - window.innerHeight, navY: Math.round(nav.top + 4), stripY: Math.round(strip.top + 3), x: Math.round(nav.width * 0.35) }`, [height])
      assert.equal(shot.hex(place.x, place.top + place.navY), theme.panel, `top bar in ${theme.chrome}`)
      assert.equal(shot.hex(6, place.top + place.stripY), theme.panel, `tool strip in ${theme.chrome}`)
    }
  } finally {
    await t.close()
  }
})

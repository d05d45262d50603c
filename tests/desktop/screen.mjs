// What the screenshot tests share: a screenshot of the window as X (or the compositor) has it, and the colour of each pixel of it.
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { inflateSync } from 'node:zlib'
import { run } from './harness.mjs'

// Two frames first, so the web view has painted before X is asked for the window's pixels; the PNG stays at
// `path` for a person to look at.
export async function windowShot(t, app, win, path) {
  await app.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))')
  if (t.backend === 'wayland') await t.shoot(path, win)
  else await run('import', ['-window', win, `png:${path}`], { env: t.env, timeout: 30000 })
  return pngReader(await readFile(path))
}

// Enough of PNG for ImageMagick's 8-bit, non-interlaced RGB or RGBA output.

export function pngReader(bytes) {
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
  const rgb = (x, y) => {
    const at = y * stride + x * channels
    return [pixels[at], pixels[at + 1], pixels[at + 2]]
  }
  return {
    width,
    height,
    rgb,
    hex: (x, y) => '#' + rgb(x, y).map((v) => v.toString(16).padStart(2, '0')).join(''),
  }
}

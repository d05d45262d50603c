// The product's icons: the served page icon, the landing page's favicon, the sprite, and the packaging icons.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { serve, launch } from './harness.mjs'

const iconsDir = new URL('../../icons/', import.meta.url)

let server
let browser
before(async () => { server = await serve(); browser = await launch() })
after(async () => { await browser?.close(); await server?.close() })

// Width, height, bit depth and colour type from a PNG's header chunk.
function pngHeader(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'PNG signature')
  assert.equal(bytes.toString('latin1', 12, 16), 'IHDR')
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), depth: bytes[24], colourType: bytes[25] }
}
const RGBA8 = (size) => ({ width: size, height: size, depth: 8, colourType: 6 })

async function fetchAsset(path) {
  const response = await fetch(new URL(path, server.url))
  assert.equal(response.status, 200, path)
  return { type: response.headers.get('content-type'), bytes: Buffer.from(await response.arrayBuffer()) }
}

// Draws an image of the served edition into a canvas and reads pixels back as [r, g, b, a].
async function pixels(path, size, points) {
  await browser.page.goto(server.url)
  return browser.page.evaluate(async ({ path, size, points }) => {
    const img = new Image(size, size)
    img.src = path
    await img.decode()
    const canvas = Object.assign(document.createElement('canvas'), { width: size, height: size })
    const ctx = canvas.getContext('2d')
    ctx.drawImage(img, 0, 0, size, size)
    const data = ctx.getImageData(0, 0, size, size).data
    const at = ([x, y]) => [...data.subarray((y * size + x) * 4, (y * size + x) * 4 + 4)]
    let box = { left: size, right: -1, top: size, bottom: -1 }
    let white = 0
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        const [r, g, b, a] = at([x, y])
        if (a > 0) box = { left: Math.min(box.left, x), right: Math.max(box.right, x), top: Math.min(box.top, y), bottom: Math.max(box.bottom, y) }
        if (a === 255 && r > 240 && g > 240 && b > 240) white++
      }
    }
    return { points: points.map(at), box, white }
  }, { path, size, points })
}

const near = (actual, expected, tolerance = 12) =>
  assert.ok(actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance), `${actual} is not near ${expected}`)

test('the page icon is a 256 × 256 RGBA PNG: a tall tile from blue to violet with white lettering', async () => {
  const { type, bytes } = await fetchAsset('/icon.png')
  assert.equal(type, 'image/png')
  assert.deepEqual(pngHeader(bytes), RGBA8(256))
  const { points, box, white } = await pixels('/icon.png', 256, [[0, 0], [255, 255], [40, 40], [200, 230]])
  near(points[0], [0, 0, 0, 0], 0)
  near(points[1], [0, 0, 0, 0], 0)
  const height = box.bottom - box.top + 1
  const width = box.right - box.left + 1
  assert.ok(height > width * 1.1, `tile ${width} × ${height} is not tall`)
  const [upperLeft, lowerRight] = points.slice(2)
  assert.equal(upperLeft[3], 255)
  // Blue has more green than red, violet more red than green; both are mostly blue.
  assert.ok(upperLeft[2] > 200 && upperLeft[1] > upperLeft[0], `upper left ${upperLeft} is not blue`)
  assert.ok(lowerRight[2] > 200 && lowerRight[0] > lowerRight[1], `lower right ${lowerRight} is not violet`)
  assert.ok(white > 2000, `only ${white} white pixels of lettering`)
})

test('the landing favicon: a near-black tile with a gradient line drawing and two dots', async () => {
  const { type, bytes } = await fetchAsset('/favicon.svg')
  assert.match(type, /^image\/svg\+xml/)
  const svg = bytes.toString('utf8')
  assert.match(svg, /viewBox="0 0 32 32"/)
  assert.match(svg, /<rect[^>]*width="32"[^>]*height="32"[^>]*rx="6"[^>]*fill="#0a0a0a"/)
  for (const stop of ['offset="0" stop-color="#22d3ee"', 'offset="0.45" stop-color="#14b8a6"', 'offset="1" stop-color="#eab308"']) {
    assert.ok(svg.includes(stop), stop)
  }
  assert.match(svg, /fill="none" stroke="url\(#ink\)" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/)
  assert.match(svg, /<circle cx="13.2" cy="11.2" r="1.1" fill="#eab308"\/>/)
  assert.match(svg, /<circle cx="18.8" cy="12.8" r="0.9" fill="#22d3ee"\/>/)

  // Drawn at 320 pixels, ten to a unit of the view box.
  const { points } = await pixels('/favicon.svg', 320, [[1, 1], [160, 4], [132, 112], [188, 128]])
  assert.equal(points[0][3], 0, 'rounded corner')
  near(points[1], [10, 10, 10, 255])
  near(points[2], [0xea, 0xb3, 0x08, 255])
  near(points[3], [0x22, 0xd3, 0xee, 255])
})

test('the sprite holds six symbols that no page references', async () => {
  const { type, bytes } = await fetchAsset('/icons.svg')
  assert.match(type, /^image\/svg\+xml/)
  const ids = [...bytes.toString('utf8').matchAll(/<symbol id="([^"]+)" viewBox="0 0 24 24"/g)].map((m) => m[1])
  assert.equal(ids.length, 6)
  assert.equal(new Set(ids).size, 6)
  for (const page of ['/index.html', '/get/index.html']) {
    assert.ok(!(await fetchAsset(page)).bytes.toString('utf8').includes('icons.svg'), page)
  }
})

test('the packaging PNGs have their named sizes', async () => {
  for (const [file, size] of [['32x32.png', 32], ['128x128.png', 128], ['128x128@2x.png', 256]]) {
    assert.deepEqual(pngHeader(await readFile(new URL(file, iconsDir))), RGBA8(size), file)
  }
})

test('icon.ico lists its images within the file, the large one as PNG', async () => {
  const ico = await readFile(new URL('icon.ico', iconsDir))
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2)], [0, 1], 'icon resource header')
  const count = ico.readUInt16LE(4)
  const sizes = []
  for (let i = 0; i < count; i++) {
    const entry = 6 + i * 16
    const size = ico[entry] || 256
    const [length, offset] = [ico.readUInt32LE(entry + 8), ico.readUInt32LE(entry + 12)]
    assert.ok(offset + length <= ico.length, `image ${size} lies within the file`)
    const image = ico.subarray(offset, offset + length)
    if (image[0] === 0x89) assert.deepEqual(pngHeader(image), RGBA8(size))
    else assert.equal(image.readInt32LE(4), size, 'bitmap width')
    sizes.push(size)
  }
  for (const size of [16, 32, 48, 256]) assert.ok(sizes.includes(size), `ico has ${size}`)
})

test('icon.icns is a well-formed icon family of PNG images', async () => {
  const icns = await readFile(new URL('icon.icns', iconsDir))
  assert.equal(icns.toString('latin1', 0, 4), 'icns')
  assert.equal(icns.readUInt32BE(4), icns.length)
  const sizeOfType = { icp4: 16, icp5: 32, ic07: 128, ic08: 256, ic09: 512 }
  const seen = []
  for (let at = 8; at < icns.length;) {
    const type = icns.toString('latin1', at, at + 4)
    const length = icns.readUInt32BE(at + 4)
    assert.ok(length > 8 && at + length <= icns.length, `entry ${type} lies within the file`)
    assert.ok(type in sizeOfType, `known entry ${type}`)
    assert.deepEqual(pngHeader(icns.subarray(at + 8, at + length)), RGBA8(sizeOfType[type]), type)
    seen.push(type)
    at += length
  }
  assert.deepEqual(seen, Object.keys(sizeOfType))
})

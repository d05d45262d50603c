// From the first frame the window shows the dark of the page shell and of the chrome, and the preview area
// the chrome's background until the first document is in: no light frame of the engine's default white
// between. Watched on one screen point inside the preview area wherever the window first lands (the corner)
// and after it is centred, from before the program starts until the welcome page runs in the preview.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'
import { LONG, watchPixel } from './preview-support.mjs'

// Light: what the dark interface and the welcome page never draw.
const light = ([r, g, b]) => r + g + b > 3 * 128

test('the window and the preview area start dark, with no light frame before the first document', async (t) => {
  await withDesktop({}, async (d) => {
    // Inside the preview area of the 1400 × 900 window both at the screen's corner and centred on 1920 × 1080.
    const watch = watchPixel(d, { x: 1200, y: 500 })
    t.after(() => watch.stop())
    await watch.started
    await d.startWithEditors()
    // The welcome page has run in the preview once its document is in the area.
    await waitFor(() => watch.colours.length > 0 && !light(watch.colours.at(-1)) && watch.colours.at(-1).some((v) => v > 12), {
      ...LONG,
      what: 'the welcome page in the preview',
    })
    await new Promise((ok) => setTimeout(ok, 2000))
    await watch.stop()
    t.diagnostic(`colours seen: ${JSON.stringify(watch.colours)}`)
    assert.deepEqual(watch.colours.filter(light), [], `light colours at start (all seen: ${JSON.stringify(watch.colours)})`)
  })
})

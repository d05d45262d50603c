// A new document takes the place of the one before in one paint: the preview area shows the old page until the
// new one has loaded, never the blank frame in between (which flashed white at every pause in typing). Until then
// the new one runs out of sight, at the size it will show at.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'
import { clickButtonStartingWith } from './ui-support.mjs'
import { LONG, consoleRows, openConsole, pixelAt, replacePane, rowMatching, screenPoint, slotRect, watchPixel } from './preview-support.mjs'

const RED = [200, 0, 0]
const BLUE = [0, 0, 200]
const page = ([r, g, b]) => `html, body { height: 100%; margin: 0; background: rgb(${r}, ${g}, ${b}); }`

const same = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 2)

test('the preview area goes from one document to the next without a blank frame between them', async (t) => {
  await withDesktop({}, async (d) => {
    const { s, win } = await d.startWithEditors()
    await replacePane(s, 'js', '')
    await replacePane(s, 'html', '')
    await replacePane(s, 'css', page(RED))
    const rect = await slotRect(s)
    const point = await screenPoint(d, s, win, rect.x + rect.width / 2, rect.y + rect.height / 2)
    await waitFor(async () => same((await pixelAt(d, point)) ?? [0, 0, 0], RED), { ...LONG, what: 'the red page' })

    const watch = watchPixel(d, point)
    t.after(() => watch.stop())
    await watch.started
    for (const colour of [BLUE, RED, BLUE, RED, BLUE, RED]) {
      await replacePane(s, 'css', page(colour))
      await waitFor(() => watch.colours.length > 0 && same(watch.colours.at(-1), colour), { ...LONG, what: `the page in rgb(${colour})` })
    }
    await watch.stop()
    t.diagnostic(`colours seen: ${JSON.stringify(watch.colours)}`)
    const others = watch.colours.filter((c) => !same(c, RED) && !same(c, BLUE))
    assert.deepEqual(others, [], `colours between the documents (all seen: ${JSON.stringify(watch.colours)})`)
  })
})

test('a document held out of sight until it has loaded runs at the width it shows at, full and device-wide', async () => {
  await withDesktop({}, async (d) => {
    const { s } = await d.startWithEditors()
    await openConsole(s)
    const clear = () => s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Clear').click()")
    const full = Math.round((await slotRect(s)).width)
    for (const [button, width] of [['Full', full], ['Mobile', 375], ['Mobile', 375], ['Full', full]]) {
      await clickButtonStartingWith(s, button)
      for (const run of ['first', 'second']) {
        await clear()
        await replacePane(s, 'js', `console.log('${run} run at ' + innerWidth)`)
        const row = await rowMatching(s, new RegExp(`^${run} run at \\d+$`), `the ${run} run in ${button}`)
        assert.equal(row, `${run} run at ${width}`, `${button}, ${run} run (rows: ${JSON.stringify(await consoleRows(s))})`)
      }
    }
  })
})

// The whole window in each interface theme, in the real program under Xvfb: one screenshot per theme in
// test-output/, and the chrome's colours checked in the captured pixels.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { waitFor, withDesktop } from './harness.mjs'
import { windowShot } from './screen.mjs'

const outDir = new URL('../../test-output/', import.meta.url).pathname

const themes = [
  { value: 'vs-dark', chrome: 'dark', editor: 'vs-dark', panel: '#161b22' },
  { value: 'vs-light', chrome: 'light', editor: 'vs', panel: '#f6f8fa' },
  { value: 'hc-black', chrome: 'hc', editor: 'hc-black', panel: '#0a0a0a' },
]

test('the window at 1400 x 900 in each theme: chrome and editors switch together', async () => {
  await mkdir(outDir, { recursive: true })
  await withDesktop({ dbus: true }, async (t) => {
    const { s: app, win } = await t.startWithEditors()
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
      const shot = await windowShot(t, app, win, join(outDir, `window-theme-${theme.chrome}.png`))
      assert.deepEqual([shot.width, shot.height], [1400, 900])
      // The page fills the window below the menu bar: sample the top bar's empty middle and the tool strip's edge.
      const place = await app.execute(`const nav = document.querySelector('nav').getBoundingClientRect()
        const strip = document.querySelector('#root > div > :last-child').getBoundingClientRect()
        return { top: arguments[0] - window.innerHeight, navY: Math.round(nav.top + 4), stripY: Math.round(strip.top + 3), x: Math.round(nav.width * 0.35) }`, [height])
      assert.equal(shot.hex(place.x, place.top + place.navY), theme.panel, `top bar in ${theme.chrome}`)
      assert.equal(shot.hex(6, place.top + place.stripY), theme.panel, `tool strip in ${theme.chrome}`)
    }
  })
})

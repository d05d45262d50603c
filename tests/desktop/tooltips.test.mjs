// Tooltip bubbles in the real window: the real pointer (xdotool) over a control of the top bar's right-hand
// cluster and over the fullscreen preview's "Exit Fullscreen" button raises a bubble that is drawn on the
// screen below the control and inside the window. Screenshots go to test-output/ for a person to look at.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdir } from 'node:fs/promises'
import { join } from 'node:path'
import { run, waitFor, withDesktop } from './harness.mjs'
import { windowShot } from './screen.mjs'

const outDir = new URL('../../test-output/', import.meta.url).pathname

// The element's rectangle in window pixels (the page starts below the menu bar).
// Only a displayed element counts (one that has a box).
const rectOf = `const [selector, text, windowHeight] = arguments
  const element = [...document.querySelectorAll(selector)]
    .find((e) => e.getClientRects().length > 0 && (text === null || e.textContent === text))
  if (!element) return null
  const r = element.getBoundingClientRect()
  const top = windowHeight - window.innerHeight
  return { left: r.left, top: r.top + top, right: r.right, bottom: r.bottom + top, width: r.width, height: r.height,
    innerWidth: window.innerWidth, innerHeight: window.innerHeight, top0: top,
    cover: element.getAttribute('data-preview-cover') }`

// The share of pixels inside `r` (less a 3 px margin) that differ clearly between two screenshots.
function changedShare(a, b, r) {
  let changed = 0
  let all = 0
  for (let y = Math.ceil(r.top) + 3; y < Math.floor(r.bottom) - 3; y++) {
    for (let x = Math.ceil(r.left) + 3; x < Math.floor(r.right) - 3; x++) {
      const p = a.rgb(x, y)
      const q = b.rgb(x, y)
      all++
      if (p.reduce((sum, v, k) => sum + Math.abs(v - q[k]), 0) > 24) changed++
    }
  }
  return changed / all
}

async function hoverAndCheck(t, app, win, info, { selector, text, tip, file }) {
  const park = await app.execute(rectOf, ['nav', null, info.height])
  await run('xdotool', ['mousemove', String(info.x + Math.round(park.width * 0.35)), String(info.y + Math.round(park.top + 4))], { env: t.env })
  await waitFor(async () => (await app.execute(rectOf, ['[role=tooltip]', null, info.height])) === null, { what: 'no bubble shown' })
  const before = await windowShot(t, app, win, join(outDir, `${file}-before.png`))

  const control = await app.execute(rectOf, [selector, text, info.height])
  assert.ok(control, `${text} is on the page`)
  const x = Math.round((control.left + control.right) / 2)
  const y = Math.round((control.top + control.bottom) / 2)
  await run('xdotool', ['mousemove', String(info.x + x), String(info.y + y)], { env: t.env })
  const bubble = await waitFor(() => app.execute(rectOf, ['[role=tooltip]', tip, info.height]), { what: `the bubble of ${text}` })
  const after = await windowShot(t, app, win, join(outDir, `${file}.png`))

  assert.equal(bubble.cover, 'visual')
  assert.ok(Math.abs(bubble.top - (control.bottom + 6)) < 1, `6 px below ${text}: ${JSON.stringify({ bubble, control })}`)
  assert.ok(bubble.left >= 8 && bubble.right <= bubble.innerWidth - 8, `inside the window: ${JSON.stringify(bubble)}`)
  const share = changedShare(before, after, bubble)
  assert.ok(share > 0.5, `the bubble of ${text} is drawn on the screen: ${Math.round(share * 100)} % of its pixels changed (see ${file}.png)`)
  return { control, bubble }
}

test('bubbles of the top bar and of "Exit Fullscreen" are drawn on the screen, below their control', async () => {
  await mkdir(outDir, { recursive: true })
  await withDesktop({}, async (t) => {
    const { s: app, win } = await t.startWithEditors()
    const info = await t.windowInfo(win)

    await hoverAndCheck(t, app, win, info, {
      selector: 'nav button',
      text: 'Export',
      tip: 'Save your project as a ZIP with index.html, style.css, and script.js ready to deploy.Ctrl+Shift+E',
      file: 'window-tooltip-export',
    })

    await app.click(await app.find('nav button[title^="Expand the preview"]'))
    await waitFor(() => app.execute(rectOf, ['button', 'Exit Fullscreen', info.height]), { what: 'Exit Fullscreen' })
    const { control } = await hoverAndCheck(t, app, win, info, {
      selector: 'button',
      text: 'Exit Fullscreen',
      tip: 'Exit fullscreen preview and return to the split layout.Escape',
      file: 'window-tooltip-exit-fullscreen',
    })
    assert.ok(control.height < 30, `"Exit Fullscreen" on one line: ${control.height} px high`)
    assert.equal(control.cover, 'visual')
  })
})

// The program's record of the display it runs on: the GDK backend and WebKit's renderer, on X11 and on a
// Wayland compositor; and GDK_BACKEND=x11 where no X server runs beside Wayland ends the program saying why.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'

const rows = [
  { backend: 'x11', gdk: 'X11', env: { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }, renderer: 'fallback (WEBKIT_DISABLE_DMABUF_RENDERER is set)' },
  { backend: 'x11', gdk: 'X11', env: { WEBKIT_DISABLE_DMABUF_RENDERER: '0' }, renderer: 'DMA-BUF' },
  { backend: 'wayland', gdk: 'Wayland', env: { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }, renderer: 'fallback (WEBKIT_DISABLE_DMABUF_RENDERER is set)' },
  { backend: 'wayland', gdk: 'Wayland', env: { WEBKIT_DISABLE_DMABUF_RENDERER: '0' }, renderer: 'DMA-BUF' },
]

test('the log records the GDK backend and the WebKit renderer in use, after the session step', async () => {
  for (const row of rows) {
    await withDesktop({ backend: row.backend }, async (t) => {
      const p = t.start([], { env: row.env })
      const log = await waitFor(async () => {
        const text = await t.readLog()
        return /Display: GDK backend/.test(text) && text.includes('Linux platform init') && text
      }, { timeoutMs: 180000, what: 'the display record' })
      assert.match(log, new RegExp(`Display: GDK backend ${row.gdk}, WebKit renderer ${row.renderer.replace(/[()]/g, '\\$&')}\n`), JSON.stringify(row))
      assert.match(log, /Linux platform init \u2014 session=unknown, desktop=unknown/, 'the session step keeps its record')
      await p.stop()
    })
  }
})

test('GDK_BACKEND=x11 on Wayland without an X server ends the program with a message saying so', async () => {
  await withDesktop({ backend: 'wayland' }, async (t) => {
    const p = t.start([], { env: { GDK_BACKEND: 'x11', XDG_SESSION_TYPE: 'wayland' } })
    const how = await p.waitExit(120000)
    assert.equal(how.code, 1)
    assert.match(p.stderr, /Cannot open an X11 display \(DISPLAY=unset\): GDK_BACKEND=x11 asks for X11, and this Wayland session \(WAYLAND_DISPLAY=\S+\) has no X server such as Xwayland\. Start without GDK_BACKEND=x11 to run on Wayland\./)
    // Started as the message says, the program runs.
    const again = t.start([], { env: { XDG_SESSION_TYPE: 'wayland' } })
    await t.findWindow('^Tovrin Quillpane', 180000)
    assert.match(await t.readLog(), /launch with GDK_BACKEND=x11 WEBKIT_DISABLE_DMABUF_RENDERER=1/)
    await again.stop()
  })
})

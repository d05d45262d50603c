// Many second launches in a row against one running program whose page is busy.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'
import { handOver, recordBroadcasts, workFolder } from './intake-support.mjs'

// Fifty program starts take minutes on a loaded machine: the bound is the test's own.
test('fifty second launches in a row while the page is busy lose no path and leave one instance', { timeout: 900000 }, async () => {
  await withDesktop({ dbus: true }, async (t) => {
    const { s } = await t.startWithEditors()
    const seen = await recordBroadcasts(s)
    const names = Array.from({ length: 50 }, (_, i) => `page-${String(i).padStart(2, '0')}.txt`)
    const paths = await workFolder(t, 'many', names)
    // The page's thread runs in long slices until the launches are done.
    await s.execute(`window.__qpBusy = true; const end = Date.now() + 240000;
      (function slice() { const stop = Date.now() + 200; while (Date.now() < stop) {}
        if (window.__qpBusy && Date.now() < end) setTimeout(slice, 0) })()`)
    for (const name of names) assert.equal(await handOver(t, [name], `${t.home}/many`), 0, `the launch with ${name} handed over and ended`)
    await s.execute('window.__qpBusy = false')
    await waitFor(async () => (await seen()).length >= names.length, { what: 'all broadcasts', timeoutMs: 120000 })
    assert.deepEqual(await seen(), paths.map((p) => ['quillpane:open-file', p]))
    // The first instance still answers, with nothing left behind in its queue.
    assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] })
  })
})

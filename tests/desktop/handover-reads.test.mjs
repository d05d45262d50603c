// A file handed over on the command line or by a second launch reads as the same file picked in the open
// dialog, in the real program under Xvfb with its own session bus.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, rm, writeFile } from 'node:fs/promises'
import { basename, join } from 'node:path'
import { buildDir, waitFor, withDesktop } from './harness.mjs'
import { choosePath, paneShows, press } from './ui-support.mjs'

// Three files, each opened both ways, give the same editors: one with a byte-order mark, one with bytes that are
// not UTF-8, and one outside the home, temporary and media folders.
test('a handed-over file reads as the same file picked in the open dialog', async (ctx) => {
  const outside = await mkdtemp(join(buildDir(), 'qp-outside-'))
  ctx.after(() => rm(outside, { recursive: true, force: true }))
  await withDesktop({ dbus: true }, async (t) => {
    const files = [
      [join(t.home, 'bom.css'), Buffer.from('\ufeffp { margin: 0; }'),
        { css: 'p { margin: 0; }', html: '<p>Edit your stylesheet \u2014 preview updates live.</p>' }],
      [join(t.home, 'bad.html'), Buffer.concat([Buffer.from('<p>bad '), Buffer.from([0xff]), Buffer.from(' bytes</p>')]),
        { html: '<p>bad \ufffd bytes</p>' }],
      [join(outside, 'index.html'), Buffer.from('<p>outside</p>'), { html: '<p>outside</p>' }],
    ]
    for (const [path, bytes] of files) await writeFile(path, bytes)

    // Each open names another file than the one before, so the title tells when it has happened.
    const shows = async (path, panes) => {
      await waitFor(async () => (await s.title()) === `Tovrin Quillpane \u2014 ${basename(path)}`, {
        timeoutMs: 60000,
        what: `${path} in the title`,
      })
      for (const [pane, text] of Object.entries(panes))
        await paneShows(s, pane, text, { timeoutMs: 60000 })
    }
    // The first launch names the file outside every area the guarded read allows.
    const { s, win } = await t.startWithEditors({ args: [files[2][0]] })
    await shows(files[2][0], files[2][2])
    for (const [path, , panes] of files) {
      await press(t, win, 'ctrl+o')
      await choosePath(t, 'Open File', path, 'ctrl+l')
      await shows(path, panes)
    }
    for (const [path, , panes] of files) {
      const second = t.start([path], { cwd: t.home })
      assert.equal((await second.waitExit(120000)).code, 0)
      await shows(path, panes)
    }
  })
})

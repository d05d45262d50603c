// Files handed over at the first launch and by second launches, in the real program under Xvfb with its own
// session bus.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { programPath, waitFor, withDesktop } from './harness.mjs'
import { decoy, focusedWindow, handOver, programDialogs, recordBroadcasts, workFolder } from './intake-support.mjs'
import { press, windowGone } from './ui-support.mjs'

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

// The page's bridge subscribes and then takes the queue once, opening its first path, whose name the title then
// shows. Had the files been broadcast at start-up, no listener would have been there to receive them.
// A last argument whose bytes are not UTF-8 (a real file) must not end the program on its way to the page.
test('first launch: the supported files wait in order until the page takes them', async () => {
  await withDesktop({ dbus: true }, async (t) => {
    const paths = await workFolder(t, 'work', ['image.png', 'notes.txt', 'a.html'])
    await writeFile(Buffer.concat([Buffer.from(`${t.home}/work/`), Buffer.from([0xff]), Buffer.from('.html')]), 'x')
    const launcher = join(t.home, 'launch.sh')
    // The launcher refuses to start the program unless the byte path names the file.
    await writeFile(launcher, `#!/bin/sh\nbad="$(printf '%s/\\377.html' '${t.home}/work')"\n[ -f "$bad" ] || exit 3\n` +
      `exec '${programPath()}' "$@" "$bad"\n`, { mode: 0o755 })
    const { s } = await t.startWithEditors({ program: launcher, args: ['--verbose', ...paths] })
    await waitUntil(async () => (await s.title()) === 'Tovrin Quillpane — notes.txt', 'the page to open notes.txt')
    assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] })
  })
})

test('second launches: one file is broadcast and raises the window, two go together, none raises', async () => {
  let other
  await withDesktop({ dbus: true }, async (t) => {
    try {
      // Started with options only: nothing waits.
      const { s } = await t.startWithEditors({ args: ['--new-window', '-'] })
      const seen = await recordBroadcasts(s)
      assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] })
      const main = await t.findWindow('^Tovrin Quillpane')
      other = await decoy(t)
      // The second launches start in a folder of their own; the program's working directory is another.
      const [a, b] = await workFolder(t, 'site', ['a.html', 'b.css', 'report.pdf'])
      const cwd = `${t.home}/site`

      await other.focus()
      assert.equal(await handOver(t, ['a.html'], cwd), 0)
      assert.deepEqual(await waitForCount(seen, 1), [['quillpane:open-file', a]])
      assert.equal(await waitForFocus(t, main), main)

      await other.focus()
      assert.equal(await handOver(t, ['--flag', 'b.css', 'a.html'], cwd), 0)
      assert.deepEqual((await waitForCount(seen, 2))[1], ['quillpane:pending-files', [b, a]])
      await sleep(500)  // room for a raise that must not come
      assert.notEqual(await focusedWindow(t), main)

      assert.equal(await handOver(t, ['report.pdf'], cwd), 0)
      await other.focus()
      assert.equal(await handOver(t, [], cwd), 0)
      assert.equal(await waitForFocus(t, main), main)
      assert.equal((await seen()).length, 2, 'an unsupported file and an empty launch broadcast nothing')
      assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] })
    } finally {
      await other?.close()
    }
  })
})

// A file of a type the program does not open is named in a message over the window, whether it comes with the
// first launch or a later one; the supported files that come with it open all the same. The message's texts are
// read as assistive technology reads them.
test('files of types it does not open are named in a "Cannot Open" message, at the first launch and later; the others open', async () => {
  await withDesktop({ dbus: true }, async (t) => {
    const [log, page, conf, trace, style] = await workFolder(t, 'work', ['server.log', 'page.html', 'app.conf', 'trace.log', 'style.css'])
    const launches = [
      { files: [log, page], says: 'Tovrin Quillpane cannot open \u201cserver.log\u201d.', opens: 'page.html' },
      { files: [conf, style, trace], says: 'Tovrin Quillpane cannot open these files: \u201capp.conf\u201d, \u201ctrace.log\u201d.', opens: 'style.css' },
    ]
    let s
    for (const [i, launch] of launches.entries()) {
      if (i === 0) ({ s } = await t.startWithEditors({ args: launch.files, env: { NO_AT_BRIDGE: '0' } }))
      else assert.equal(await handOver(t, launch.files, t.home), 0)
      const message = await t.findWindow('^Cannot Open$', 120000)
      const shown = await waitFor(async () => (await programDialogs(t)).find((d) => d.labels.includes(launch.says)), { what: `the message "${launch.says}"` })
      assert.deepEqual({ role: shown.role, labels: shown.labels, buttons: shown.buttons }, {
        role: 'alert',
        labels: [launch.says, 'It opens HTML, CSS, JavaScript, Markdown and text files (.html, .htm, .css, .js, .md and .txt).'],
        buttons: ['OK'],
      })
      await waitUntil(async () => (await s.title()) === `Tovrin Quillpane \u2014 ${launch.opens}`, `the page to open ${launch.opens}`)
      await press(t, message, 'Return')
      await windowGone(t, 'Cannot Open')
    }
  })
})

test('without a session bus the program runs as a lone instance and says so once', async () => {
  await withDesktop({ dbus: false }, async (t) => {
    // No bus address at all, and an address where no bus answers; each on a data folder of its own, since a
    // second copy on the same one hands over to the first.
    const runs = [t.start(), t.start([], { env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${t.home}/no-bus-here`, XDG_DATA_HOME: `${t.home}/other-data` } })]
    for (const p of runs) await waitUntil(() => p.stdout.includes('running as a lone instance'), 'the lone-instance line')
    // Both stay up: with no bus, no launch hands over to another.
    await sleep(1000)
    for (const p of runs) {
      assert.equal(p.child.exitCode, null, p.stderr)
      assert.equal(p.stdout.split('No D-Bus session bus: running as a lone instance').length - 1, 1)
    }
  })
})

// Bounds only keep a broken build from hanging the suite; a loaded machine can be slow.
async function waitUntil(check, what, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`gave up waiting for ${what}`)
    await sleep(100)
  }
}

async function waitForCount(seen, n) {
  await waitUntil(async () => (await seen()).length >= n, `${n} broadcasts`)
  return seen()
}

async function waitForFocus(t, win) {
  await waitUntil(async () => (await focusedWindow(t)) === win, 'the window to come forward').catch(() => undefined)
  return focusedWindow(t)
}

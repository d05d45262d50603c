// Single instance over the D-Bus session bus, and the window-manager close request.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { desktop, programPath, waitFor } from './harness.mjs'

const LONE = 'No D-Bus session bus: running as a lone instance'

test('with a session bus a second launch hands over and ends at once, even with bytes that are not UTF-8', async () => {
  const t = await desktop({ dbus: true })
  try {
    const first = t.start()
    const win = await t.findWindow('Tovrin Quillpane')
    // The argument is the byte 0xff followed by ".html", passed through the shell untouched.
    const second = spawn('bash', ['-c', 'exec "$0" --flag "$(printf "\\377.html")" plain.txt', programPath()], {
      env: t.env,
      cwd: t.home,
      stdio: ['ignore', 'pipe', 'pipe'],
    })
    const code = await new Promise((ok) => second.on('exit', ok))
    assert.equal(code, 0)
    assert.equal(first.child.exitCode, null, 'the first instance keeps running')
    assert.equal(await t.findWindow('Tovrin Quillpane'), win)
    assert.equal((await t.readLog()).includes(LONE), false)
    await first.stop()
  } finally {
    await t.close()
  }
})

test('without a session bus every launch runs alone and says so once', async () => {
  const t = await desktop()
  try {
    const a = t.start()
    await t.findWindow('Tovrin Quillpane')
    const b = t.start()
    await waitFor(async () => (await t.readLog()).split(LONE).length - 1 === 2, { what: 'both lone-instance records' })
    assert.equal(a.child.exitCode, null)
    assert.equal(b.child.exitCode, null)
    assert.equal(a.stdout.split(LONE).length - 1, 1)
  } finally {
    await t.close()
  }
})

test('a close request from the window manager is held back while the page has not confirmed', async () => {
  const t = await desktop()
  try {
    const s = await t.webdriver()
    await waitFor(() => s.execute(`return !!window.__QUILLPANE__`), { what: 'the shell global' })
    // Count the close broadcasts the page receives.
    await s.executeAsync(`const done = arguments[0];
      window.__closeRequests = 0;
      const shell = window.__QUILLPANE__;
      const before = shell.__deliver;
      shell.__deliver = (ids, event, payload) => { if (event === 'window-close-requested') window.__closeRequests++;
        if (before) before(ids, event, payload) };
      shell.invoke('plugin:event|listen', { event: 'window-close-requested', target: { kind: 'Any' } }).then(done, done)`)
    const win = await t.findWindow('Tovrin Quillpane')
    await t.requestClose(win)
    await t.requestClose(win)
    await waitFor(() => s.execute(`return window.__closeRequests === 2`), { what: 'two close broadcasts' })
    assert.equal(await t.findWindow('Tovrin Quillpane'), win)
  } finally {
    await t.close()
  }
})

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

test('a close request from the window manager goes through the page and ends the program with 0', async () => {
  const t = await desktop()
  try {
    const p = t.start()
    const win = await t.findWindow('Tovrin Quillpane')
    // Held back while the page does not listen yet; once it does, a clean page confirms and the window goes.
    const ended = await waitFor(async () => {
      if (p.child.exitCode !== null) return true
      await t.requestClose(win).catch(() => {})
      return Promise.race([p.exited.then(() => true), new Promise((ok) => setTimeout(() => ok(false), 3000))])
    }, { timeoutMs: 180000, what: 'the program to end after close requests' })
    assert.equal(ended, true)
    assert.deepEqual(await p.waitExit(), { code: 0, signal: null })
  } finally {
    await t.close()
  }
})

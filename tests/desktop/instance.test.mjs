// Single instance over the D-Bus session bus, and without one per data folder; the window-manager close request.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { programPath, waitFor, withDesktop } from './harness.mjs'
import { messageWindow } from './intake-support.mjs'

const LONE = 'No D-Bus session bus: running as a lone instance'

test('with a session bus a second launch hands over and ends at once, even with bytes that are not UTF-8', async () => {
  await withDesktop({ dbus: true }, async (t) => {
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
  })
})

// The user did nothing in the window: the page must not be handed an activation with the file, neither while
// its listeners run nor after.
test('a file handed over by a second launch reaches the page with no user activation', async () => {
  await withDesktop({ dbus: true }, async (t) => {
    const { s } = await t.startWithEditors()
    await s.execute(`const shell = window.__QUILLPANE__, deliver = shell.__deliver
      window.__qpSeen = []
      shell.__deliver = function (ids, event) {
        if (event === 'quillpane:open-file') window.__qpSeen.push({ active: navigator.userActivation.isActive })
        return deliver.apply(this, arguments)
      }`)
    const file = join(t.home, 'other.html')
    await writeFile(file, '<p>other</p>')
    const second = spawn(programPath(), [file], { cwd: t.home, env: t.env, stdio: 'ignore' })
    assert.equal(await new Promise((ok) => second.on('exit', ok)), 0)
    await waitFor(async () => (await s.execute('return window.__qpSeen')).length > 0, { what: 'the hand-over in the page' })
    assert.deepEqual(await s.execute('return window.__qpSeen'), [{ active: false }])
    assert.equal(await s.execute('return navigator.userActivation.hasBeenActive'), false)
  })
})

test('without a session bus every launch on a data folder of its own runs alone and says so once', async () => {
  await withDesktop({}, async (t) => {
    const a = t.start()
    await t.findWindow('Tovrin Quillpane')
    const otherData = join(t.home, 'other-data')
    const b = t.start([], { env: { XDG_DATA_HOME: otherData } })
    const logs = () => Promise.all([t.logFile(), join(otherData, 'com.tovrin.quillpane', 'logs', 'Tovrin Quillpane.log')]
      .map((file) => readFile(file, 'utf8').catch(() => '')))
    await waitFor(async () => (await logs()).every((log) => log.split(LONE).length - 1 === 1), { what: 'both lone-instance records' })
    assert.equal(a.child.exitCode, null)
    assert.equal(b.child.exitCode, null)
    assert.equal(a.stdout.split(LONE).length - 1, 1)
  })
})

test('without a session bus a second launch on the same data folder hands its file over and ends, or says why not', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await t.startWithEditors()
    const file = join(t.home, 'one.html')
    await writeFile(file, '<p>one</p>')
    const second = t.start([file])
    assert.deepEqual(await second.waitExit(60000), { code: 0, signal: null })
    let title
    await waitFor(async () => (title = await s.title()) === 'Tovrin Quillpane \u2014 one.html', { what: 'the handed-over file' })
      .catch(async (e) => {
        throw new Error(`${e.message}; the title stayed ${JSON.stringify(title)}; the log:\n${await t.readLog()}`)
      })
    assert.equal(second.stdout.includes(LONE), false)

    // A first copy that cannot answer: the launch says so and does not start.
    const first = await t.windowPid(win)
    process.kill(first, 'SIGSTOP')
    try {
      const third = t.start([file])
      // It says so in a window too, and ends once the user has closed it.
      await t.requestClose(await messageWindow(t, third))
      assert.deepEqual(await third.waitExit(120000), { code: 1, signal: null })
      assert.equal(third.stderr.trim(), `Not started: another copy of the program (process ${first}) works on the data folder ` +
        `${t.env.XDG_DATA_HOME}/com.tovrin.quillpane and did not take this launch's files (it did not answer). ` +
        'Close that copy, or give this one a data folder of its own with XDG_DATA_HOME.')
    } finally {
      process.kill(first, 'SIGCONT')
    }
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 one.html')
  })
})

test('a close request from the window manager goes through the page and ends the program with 0', async () => {
  await withDesktop({}, async (t) => {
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
  })
})

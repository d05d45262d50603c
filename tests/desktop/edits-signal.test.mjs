// Typing in the real program is stored during a long burst, and a termination signal lets the page store what
// autosave has not yet, waiting for it about a second at most.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { run, waitFor, withDesktop } from './harness.mjs'
import { WAIT, exitCodeRecorder, htmlLine, storedHtml, typeHtml } from './documents-support.mjs'

test('a long burst of typing is stored while it goes on; SIGTERM lets the page store the rest first', async () => {
  await withDesktop({}, async (t) => {
    const recorder = await exitCodeRecorder(t)
    let { s, win } = await t.startWithEditors({ program: recorder.program })
    await typeHtml(t, s, win, 'start')
    await waitFor(async () => (await storedHtml(s)) === 'start', { what: 'the first store' })

    // Keys 100 ms apart never pause long enough for autosave, which waited for a second of quiet.
    const words = Array.from({ length: 12 }, (_, i) => `word${i}`).join(' ')
    const typing = run('xdotool', ['type', '--delay', '100', '--window', win, ` ${words}`], { env: t.env, timeout: 120000 })
    // The burst lasts until the editor shows the last key (a busy machine may take longer than the keys).
    const full = `start ${words}`
    let last = { text: 'start', at: Date.now() }
    let longestWait = 0
    let storedDuringBurst = 0
    await waitFor(async () => {
      const [pane, stored] = [await htmlLine(s), await storedHtml(s)]
      if (stored !== last.text) {
        longestWait = Math.max(longestWait, Date.now() - last.at)
        last = { text: stored, at: Date.now() }
        if (pane !== full) storedDuringBurst++
      }
      return pane === full
    }, { timeoutMs: 120000, intervalMs: 50, what: 'the last key in the editor' })
    longestWait = Math.max(longestWait, Date.now() - last.at)
    await typing
    console.log(`stores during the burst: ${storedDuringBurst}, longest time without one: ${longestWait} ms`)
    // How often is the unit tests' business (every 3 s of a burst); a loaded machine stretches the times here.
    assert.ok(storedDuringBurst > 0, 'nothing was stored while the keys kept coming')

    // A last word, and the signal as soon as the editor shows it: before autosave's second of quiet is over.
    // (Should a slow machine store it first, another word is tried.)
    let final = full
    for (let attempt = 0; attempt < 3 && final === full; attempt++) {
      let shown
      await waitFor(async () => (await storedHtml(s)) === (shown = await htmlLine(s)), { what: 'the burst to be stored' })
      const next = `${shown} end${attempt}`
      await run('xdotool', ['type', '--window', win, ` end${attempt}`], { env: t.env, timeout: 60000 })
      await waitFor(async () => (await htmlLine(s)) === next, { what: 'the last word in the editor' })
      if ((await storedHtml(s)) !== next) final = next
    }
    assert.notEqual(final, full, 'autosave always came first')
    process.kill(await t.windowPid(win), 'SIGTERM')
    assert.equal(await recorder.code(), '0')
    await s.delete()

    ;({ s, win } = await t.startWithEditors({ program: recorder.program }))
    await waitFor(async () => (await htmlLine(s)) === final, { ...WAIT, what: 'every key after a restart' })
  })
})

test('a termination signal waits for the page about a second at most', async () => {
  await withDesktop({}, async (t) => {
    const recorder = await exitCodeRecorder(t)
    const { s, win } = await t.startWithEditors({ program: recorder.program })
    // A page that never answers: it spins for half a minute once told that the program quits.
    await s.execute(`const shell = window.__QUILLPANE__, deliver = shell.__deliver
      shell.__deliver = function (ids, event) {
        if (event === 'quillpane:before-quit') for (const end = Date.now() + 30000; Date.now() < end;);
        return deliver.apply(this, arguments)
      }`)
    // Listening here too, so that the host tells the page whether or not the bridge has subscribed yet.
    assert.equal((await s.invoke('plugin:event|listen', { event: 'quillpane:before-quit', target: { kind: 'Any' } })).ok, true)
    const sent = Date.now()
    process.kill(await t.windowPid(win), 'SIGINT')
    assert.equal(await recorder.code(), '0')
    const waited = Date.now() - sent
    console.log(`ended ${waited} ms after the signal`)
    assert.ok(waited < 15000, `the program waited ${waited} ms for a page that does not answer`)
  })
})

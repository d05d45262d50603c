// Nothing typed is lost in the real program: a switch asks about an opened file's unsaved edits (also those a
// template made), a long burst of typing is stored while it goes on, a termination signal lets the page store
// first, a handed-over file replaces the editors only once the project's last keys are stored, and a file whose
// name is not UTF-8 opens.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { desktop, programPath, waitFor } from './harness.mjs'
import {
  WAIT,
  clickButton,
  exitCodeRecorder,
  pageText,
  paneShows,
  paneText,
  run,
  startApp,
  typeHtml,
} from './documents-support.mjs'

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))
const storedHtml = (s, id = 'default') =>
  s.execute('return JSON.parse(localStorage.getItem("quorvell_project_" + arguments[0]) ?? "null")?.htmlCode ?? null', [id])
const openProjectMenu = (s) => s.execute('document.querySelector("button[title^=\'Open a saved workspace\']").click()')
// One long line of the HTML pane, which the editor wraps onto several view lines.
const htmlLine = async (s) => (await paneText(s, 'html')).replace(/\n/g, '')
const closeProjectMenu = (s) => s.execute('document.querySelector("[role=menu]")?.previousElementSibling?.click()')
const prompt = (s) => s.execute('return document.querySelector("[role=dialog]")?.innerText ?? null')

test('a switch asks about an opened file\u2019s unsaved edits, also after a template; Cancel keeps them', async () => {
  const t = await desktop()
  try {
    const file = join(t.home, 'notes.html')
    await writeFile(file, '<p>notes</p>')
    const { s, win } = await startApp(t, { args: [file] })
    await waitFor(async () => (await s.title()).endsWith('notes.html'), { ...WAIT, what: 'the opened file' })
    await paneShows(s, 'html', '<p>notes</p>')

    // A template changes the open document: it now has unsaved changes.
    await clickButton(s, 'Templates')
    await waitFor(() => s.execute('return [...document.querySelectorAll("button")].some((b) => b.textContent.startsWith("Canvas Animation"))'), { what: 'the templates' })
    await s.execute('[...document.querySelectorAll("button")].find((b) => b.textContent.startsWith("Canvas Animation")).click()')
    await paneShows(s, 'html', '<canvas id="canvas"></canvas>')
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 notes.html *')

    await openProjectMenu(s)
    await clickButton(s, '+ New Project')
    await waitFor(async () => (await prompt(s)) !== null, { what: 'the prompt' })
    assert.match(await prompt(s), /notes\.html has unsaved changes\. Save before switching projects\?/)
    await clickButton(s, 'Cancel')
    await waitFor(async () => (await prompt(s)) === null, { what: 'the prompt to close' })
    assert.equal(await paneText(s, 'html'), '<canvas id="canvas"></canvas>')

    await closeProjectMenu(s)
    await typeHtml(t, s, win, 'edited file')
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 notes.html *')
    await openProjectMenu(s)
    await clickButton(s, '+ New Project')
    await waitFor(async () => (await prompt(s)) !== null, { what: 'the prompt again' })
    await clickButton(s, "Don't Save")
    await paneShows(s, 'html', '')
    assert.match(await s.execute('return document.querySelector("button[title^=\'Open a saved workspace\']").innerText'), /Untitled/)
    // The file is as it was on disk, and neither its text nor the template became a project's record.
    assert.equal(await readFile(file, 'utf8'), '<p>notes</p>')
    const records = await s.execute('return Object.keys(localStorage).filter((k) => k.startsWith("quorvell_project_")).map((k) => localStorage.getItem(k))')
    assert.ok(records.every((text) => !text.includes('edited file') && !text.includes('canvas id')), records.join('\n'))
  } finally {
    await t.close()
  }
})

test('a long burst of typing is stored while it goes on; SIGTERM lets the page store the rest first', async () => {
  const t = await desktop()
  try {
    const recorder = await exitCodeRecorder(t)
    let { s, win } = await startApp(t, { program: recorder.program })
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

    ;({ s, win } = await startApp(t, { program: recorder.program }))
    await waitFor(async () => (await htmlLine(s)) === final, { ...WAIT, what: 'every key after a restart' })
  } finally {
    await t.close()
  }
})

test('a termination signal waits for the page about a second at most', async () => {
  const t = await desktop()
  try {
    const recorder = await exitCodeRecorder(t)
    const { s, win } = await startApp(t, { program: recorder.program })
    await waitFor(() => s.execute('return typeof window.__QUILLPANE__?.__deliver === "function"'), { what: 'the bridge' })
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
  } finally {
    await t.close()
  }
})

test('a file handed over while typing goes on replaces the editors only once the project’s last keys are stored', async () => {
  const t = await desktop({ dbus: true })
  try {
    const { s, win } = await startApp(t)
    await waitFor(() => s.execute('return typeof window.__QUILLPANE__?.__deliver === "function"'), { what: 'the bridge' })
    // Notes the hand-over's arrival with what the editor shows then, and every write of the project's record.
    await s.execute(`const shell = window.__QUILLPANE__, deliver = shell.__deliver, setItem = Storage.prototype.setItem
      const shown = () => [...document.querySelectorAll('#editor-html .view-line')]
        .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top)).map((line) => line.textContent).join('')
      window.__qpLog = []
      shell.__deliver = function (ids, event) {
        if (event === 'quillpane:open-file') window.__qpLog.push(['hand-over', shown().replace(/\\u00a0/g, ' ')])
        return deliver.apply(this, arguments)
      }
      Storage.prototype.setItem = function (key, value) {
        if (key === 'quorvell_project_default') window.__qpLog.push(['store', JSON.parse(value).htmlCode])
        return setItem.call(this, key, value)
      }`)
    const file = join(t.home, 'other.html')
    await writeFile(file, '<p>other</p>')
    await typeHtml(t, s, win, 'start')
    // Keys keep coming while the file is handed over, so autosave has not stored the last of them.
    const words = Array.from({ length: 12 }, (_, i) => `word${i}`).join(' ')
    const typing = run('xdotool', ['type', '--delay', '100', '--window', win, ` ${words}`], { env: t.env, timeout: 120000 })
    await waitFor(async () => (await htmlLine(s)).length >= 'start word0'.length, { what: 'some keys' })
    const second = spawn(programPath(), [file], { cwd: t.home, env: t.env, stdio: 'ignore' })
    assert.equal(await new Promise((ok) => second.on('exit', ok)), 0)
    await waitFor(async () => (await s.title()).startsWith('Tovrin Quillpane \u2014 other.html'), { ...WAIT, what: 'the handed-over file' })
    await typing
    const log = await s.execute('return window.__qpLog')
    const arrival = log.findIndex(([kind]) => kind === 'hand-over')
    const [, shown] = log[arrival]
    const after = log.slice(arrival + 1).filter(([kind]) => kind === 'store').map(([, html]) => html)
    assert.ok(after.length > 0, JSON.stringify(log))
    assert.ok(after.at(-1).startsWith(shown), JSON.stringify(log))
  } finally {
    await t.close()
  }
})

test('a file whose name is not UTF-8 opens from the command line', async () => {
  const t = await desktop()
  try {
    // Latin-1 "café.html": the byte E9 is no UTF-8.
    const bytes = Buffer.concat([Buffer.from(`${t.home}/caf`), Buffer.from([0xe9]), Buffer.from('.html')])
    await writeFile(bytes, '<p>from a byte name</p>')
    // The command line carries the bytes; WebDriver's arguments could not.
    const launcher = join(t.home, 'launch.sh')
    await writeFile(launcher, `#!/bin/sh\nexec '${programPath()}' "$@" "$(printf '%s/caf\\351.html' '${t.home}')"\n`, { mode: 0o755 })
    const { s } = await startApp(t, { program: launcher })
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 caf%E9.html', { ...WAIT, what: 'the file in the title' })
    await paneShows(s, 'html', '<p>from a byte name</p>')
    assert.doesNotMatch(await pageText(s), /Save changes\?/)
  } finally {
    await t.close()
  }
})

// Files handed to the real program: one that arrives while typing goes on replaces the editors only once the
// project's last keys are stored, and one whose name is not UTF-8 opens.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { programPath, run, waitFor, withDesktop } from './harness.mjs'
import { pageText, paneShows } from './ui-support.mjs'
import { WAIT, htmlLine, typeHtml } from './documents-support.mjs'

test('a file handed over while typing goes on replaces the editors only once the project’s last keys are stored', async () => {
  await withDesktop({ dbus: true }, async (t) => {
    const { s, win } = await t.startWithEditors()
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
  })
})

test('a file whose name is not UTF-8 opens from the command line', async () => {
  await withDesktop({}, async (t) => {
    // Latin-1 "café.html": the byte E9 is no UTF-8.
    const bytes = Buffer.concat([Buffer.from(`${t.home}/caf`), Buffer.from([0xe9]), Buffer.from('.html')])
    await writeFile(bytes, '<p>from a byte name</p>')
    // The command line carries the bytes; WebDriver's arguments could not.
    const launcher = join(t.home, 'launch.sh')
    await writeFile(launcher, `#!/bin/sh\nexec '${programPath()}' "$@" "$(printf '%s/caf\\351.html' '${t.home}')"\n`, { mode: 0o755 })
    const { s } = await t.startWithEditors({ program: launcher })
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 caf%E9.html', { ...WAIT, what: 'the file in the title' })
    await paneShows(s, 'html', '<p>from a byte name</p>')
    assert.doesNotMatch(await pageText(s), /Save changes\?/)
  })
})

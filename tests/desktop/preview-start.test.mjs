// Starts after a preview that hung: the stored page that froze the last run does not run before the user acts.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { access } from 'node:fs/promises'
import { join } from 'node:path'
import { processEnded, waitFor, withDesktop } from './harness.mjs'
import { clickButtonStartingWith, pageText } from './ui-support.mjs'
import { LONG, openConsole, replacePane, rowMatching } from './preview-support.mjs'

const HELD = 'Paused at start: the preview stopped responding last time.'

test('a start after a kill during a hung preview holds the preview paused and says why; resuming runs it', async () => {
  await withDesktop({}, async (d) => {
    const marker = join(d.env.XDG_DATA_HOME, 'com.tovrin.quillpane', 'preview-ended')
    let { s, win } = await d.startWithEditors()
    await openConsole(s)
    // The page is stored first (autosave), then freezes: the user kills the program before the host ends it.
    await replacePane(s, 'js', "console.log('stored page runs');\nsetTimeout(function () { while (true) {} }, 4000);")
    await rowMatching(s, /^stored page runs$/, 'the stored page')
    await waitFor(() => s.execute('return (localStorage.getItem("quorvell_project_default") ?? "").includes("while (true)")'), { what: 'autosave' })
    await waitFor(() => access(marker).then(() => true, () => false), { ...LONG, what: 'the host to note the hang' })
    const pid = await d.windowPid(win)
    process.kill(pid, 'SIGKILL')
    await processEnded(pid)
    await s.delete()

    ;({ s, win } = await d.startWithEditors())
    await waitFor(async () => (await pageText(s)).includes(HELD), { ...LONG, what: 'the held start' })
    assert.match(await pageText(s), /Preview paused/)
    await openConsole(s).catch(() => {})
    // Nothing of the stored page ran: paused, the console panel is not even there.
    assert.equal(await s.execute('return document.querySelectorAll(\'[data-testid="console-list"] > [data-method]\').length'), 0)

    await s.click(await s.find('nav button[title^="Resume live preview"]'))
    await openConsole(s)
    await rowMatching(s, /^stored page runs$/, 'the page after resuming')
    assert.ok(!(await pageText(s)).includes(HELD))
  })
})

test('a normal start after an orderly quit runs the preview as before', async () => {
  await withDesktop({}, async (d) => {
    let { s, win } = await d.startWithEditors()
    await openConsole(s)
    await replacePane(s, 'js', "console.log('runs at every start');")
    await rowMatching(s, /^runs at every start$/, 'the page')
    await waitFor(() => s.execute('return (localStorage.getItem("quorvell_project_default") ?? "").includes("runs at every start")'), { what: 'autosave' })
    const pid = await d.windowPid(win)
    process.kill(pid, 'SIGTERM')
    await processEnded(pid)
    await s.delete()

    ;({ s } = await d.startWithEditors())
    await clickButtonStartingWith(s, 'Console')
    await rowMatching(s, /^runs at every start$/, 'the page at the next start')
    assert.ok(!(await pageText(s)).includes('Paused at start'))
    assert.equal(await s.execute('return !document.querySelector(\'[data-testid="preview-paused"]\')'), true)
  })
})

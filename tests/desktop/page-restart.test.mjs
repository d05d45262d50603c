// What the user had in the real program survives the app page's own web process ending (the shell loads the
// page again) and the whole program being killed: the same project, or the same file with its unsaved text.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { processEnded, waitFor, withDesktop } from './harness.mjs'
import { choosePath, clickButtonLabelled, closeToPrompt, pageText, paneShows, press } from './ui-support.mjs'
import {
  WAIT,
  clickToExit,
  confirmSaveDialog,
  exitCodeRecorder,
  startWithFile,
  storedHtml,
  typeHtml,
  unsavedCopy,
} from './documents-support.mjs'
import { replacePane } from './preview-support.mjs'

const RESTARTED = 'The page stopped unexpectedly and was restarted.'
const projectButton = 'button[title^="Open a saved workspace"]'

// How often the program has logged that its app page's process ended (and loaded the page again).
const pageEnds = async (t) => (await t.readLog()).split("the app page's web process ended").length - 1

// Ends the web process of the page `s` drives, as a crash would, and drives the page the shell loads again.
// The new session is asked for once the program has seen the end: asked for earlier, WebKit may never answer it.
async function crashAppPage(t, s, win) {
  const pid = await t.windowPid(win)
  const appPage = await t.pageProcess(s, pid)
  const ends = await pageEnds(t)
  process.kill(appPage, 'SIGKILL')
  await processEnded(appPage)
  await waitFor(async () => (await pageEnds(t)) > ends, { ...WAIT, what: `the program to see its page's process ${appPage} end` })
  const restarted = await t.webdriverAttach(pid)
  // A failure names what the new session last said (a page still loading answers with an error).
  await waitFor(async () => (await pageText(restarted)).includes(RESTARTED), { ...WAIT, what: 'the restarted page' })
  return restarted
}

// Waits until the page has kept `text` in the open file's unsaved copy.
const copyHolds = (t, text) => waitFor(async () => (await unsavedCopy(t) ?? '').includes(text), { what: 'the unsaved copy' })

// The program, through `recorder`, with one.html open and changed, once the page has kept the change.
async function startWithUnsavedEdit(t, recorder) {
  const opened = await startWithFile(t, 'one.html', '<p>one</p>', { program: recorder.program })
  await typeHtml(t, opened.s, opened.win, 'unsaved edit')
  await copyHolds(t, 'unsaved edit')
  return opened
}

// A new start shows no file and offers no changes; says what it showed instead.
async function startsWithNoFile(t, recorder) {
  const { s } = await t.startWithEditors({ program: recorder.program })
  let title
  await waitFor(async () => (title = await s.title()) === 'Tovrin Quillpane \u2014 Untitled', { ...WAIT, what: 'a start with no file' })
    .catch(async (e) => {
      const copy = await unsavedCopy(t)
      throw new Error(`${e.message}; the title stayed ${JSON.stringify(title)}, the unsaved copy: ${copy}`)
    })
  assert.doesNotMatch(await pageText(s), /were recovered/)
  return s
}

test('after the app page\u2019s process ends, the page shows the project or the file with its unsaved text it had', async () => {
  await withDesktop({}, async (t) => {
    let { s, win } = await t.startWithEditors()
    // A second project, not the first, is open.
    await s.execute('document.querySelector(arguments[0]).click()', [projectButton])
    await clickButtonLabelled(s, '+ New Project')
    await paneShows(s, 'html', '')
    await replacePane(s, 'html', 'second project')
    await paneShows(s, 'html', 'second project')
    const id = await s.execute('return JSON.parse(localStorage.getItem("quorvell_projects_index")).at(-1).id')
    await waitFor(async () => (await storedHtml(s, id)) === 'second project', { what: 'autosave' })

    s = await crashAppPage(t, s, win)
    await paneShows(s, 'html', 'second project', WAIT)
    assert.match(await s.execute('return document.querySelector(arguments[0]).textContent', [projectButton]), /^Untitled/)
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 Untitled')
    await clickButtonLabelled(s, 'Dismiss')
    await waitFor(async () => !(await pageText(s)).includes(RESTARTED), { what: 'the line to go' })

    // Now a file, with changes not saved yet.
    const file = join(t.home, 'one.html')
    await writeFile(file, '<p>one</p>')
    await press(t, win, 'ctrl+o')
    await choosePath(t, 'Open File', file, 'ctrl+l')
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 one.html', { ...WAIT, what: 'the opened file' })
    await typeHtml(t, s, win, 'unsaved edit')
    await copyHolds(t, 'unsaved edit')

    s = await crashAppPage(t, s, win)
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 one.html *', { ...WAIT, what: 'the file and its mark' })
    await paneShows(s, 'html', 'unsaved edit')
    // Save confirms the file's name once, as for a file handed over, and writes the text that was kept.
    await press(t, win, 'ctrl+s')
    await confirmSaveDialog(t)
    await waitFor(async () => (await readFile(file, 'utf8')).includes('\nunsaved edit\n'), { what: 'the save' })
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 one.html', { what: 'the mark to go' })
    assert.equal(await unsavedCopy(t), null)
  })
})

test('a start after the program was killed with unsaved file changes offers them; Don\u2019t Save gives them up', async () => {
  await withDesktop({}, async (t) => {
    const recorder = await exitCodeRecorder(t)
    let { s, win, file } = await startWithUnsavedEdit(t, recorder)
    process.kill(await t.windowPid(win), 'SIGKILL')
    await recorder.code()
    await s.delete()

    ;({ s, win } = await t.startWithEditors({ program: recorder.program }))
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 one.html *', { ...WAIT, what: 'the recovered file' })
    await paneShows(s, 'html', 'unsaved edit')
    assert.match(await pageText(s), /Unsaved changes to one\.html were recovered from the last run\./)
    assert.equal(await readFile(file, 'utf8'), '<p>one</p>')

    await closeToPrompt(t, s, win)
    await clickToExit(s, "Don't Save")
    assert.equal(await recorder.code(), '0')
    await s.delete()
    await startsWithNoFile(t, recorder)
  })
})

// A busy machine can be slow to close the window after Don't Save: an autosave that falls due meanwhile must not
// keep the changes given up for the next start.
test('Don\u2019t Save while the window is slow to close: the next start offers nothing', async () => {
  await withDesktop({}, async (t) => {
    const recorder = await exitCodeRecorder(t)
    let { s, win } = await startWithUnsavedEdit(t, recorder)
    // One key more: its autosave falls due a second later, after the prompt is answered.
    await t.key(win, 'End')
    await t.x('xdotool', ['type', '--window', win, 'z'])
    await closeToPrompt(t, s, win)
    // The page clicks once this call is back and the program is stopped: it closes the window only seconds later.
    const program = await t.windowPid(win)
    await s.execute(`setTimeout(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === "Don't Save").click(), 200)`)
    process.kill(program, 'SIGSTOP')
    await new Promise((ok) => setTimeout(ok, 3000))
    process.kill(program, 'SIGCONT')
    assert.equal(await recorder.code(), '0')
    await s.delete()

    s = await startsWithNoFile(t, recorder)
    assert.equal(await unsavedCopy(t), null)
  })
})

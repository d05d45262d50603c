// Documents in the real program under Xvfb: a file from the command line or a second launch opens in the
// editors, Save writes the saved document, the title follows the file, the close prompt, and restore.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdir, readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { programPath, run, waitFor, withDesktop } from './harness.mjs'
import { clickButtonLabelled, closeToPrompt, pageText, paneShows, paneText } from './ui-support.mjs'
import {
  WAIT,
  clickToExit,
  confirmSaveDialog,
  exitCodeRecorder,
  startWithFile,
  typeHtml,
} from './documents-support.mjs'

// A page that opens whole: Save writes it again without asking first.
const DISK_FILE = '<!DOCTYPE html><html><head><style>p { margin: 0; }</style></head>' +
  '<body><p>from disk</p><script>console.log(1)</script></body></html>'

const saved = (html, css, js) =>
  [
    '<!DOCTYPE html>',
    '<html lang="en">',
    '<head>',
    '    <meta charset="UTF-8">',
    '    <meta name="viewport" content="width=device-width, initial-scale=1.0">',
    '    <title>Tovrin Quillpane Project</title>',
    '    <style>',
    css,
    '    </style>',
    '</head>',
    '<body>',
    html,
    '    <script>',
    js,
    '    </script>',
    '</body>',
    '</html>',
  ].join('\n')

// Waits for the X window's names, as a window manager and a taskbar read them, to be `title`.
async function windowTitled(t, win, title) {
  let names
  await waitFor(async () => {
    const out = await run('xprop', ['-id', win, '_NET_WM_NAME', 'WM_NAME'], { env: t.env }).then((r) => r.stdout)
    names = [...out.matchAll(/^(\w+)\([\w_]+\) = "(.*)"$/gm)].map(([, name, value]) => `${name}: ${value}`)
    return JSON.stringify(names) === JSON.stringify([`_NET_WM_NAME: ${title}`, `WM_NAME: ${title}`])
  }, { what: `the window titled ${title}` }).catch((e) => {
    throw new Error(`${e.message}; it was named ${JSON.stringify(names)}`)
  })
}

test('a file on the command line opens; the page\u2019s and the window\u2019s titles follow it; Save writes the saved document', async () => {
  await withDesktop({}, async (t) => {
    const dir = join(t.home, 'site')
    await mkdir(dir)
    const file = join(dir, 'page.html')
    await writeFile(file, DISK_FILE)
    const { s, win } = await t.startWithEditors({ args: [file] })
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 page.html', { ...WAIT, what: 'the file in the title' })
    await paneShows(s, 'html', '<p>from disk</p>')
    await paneShows(s, 'css', 'p { margin: 0; }')
    await paneShows(s, 'js', 'console.log(1)')
    await windowTitled(t, win, 'Tovrin Quillpane \u2014 page.html')

    await typeHtml(t, s, win, 'edited on screen')
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 page.html *', { what: 'the unsaved mark' })
    await windowTitled(t, win, 'Tovrin Quillpane \u2014 page.html *')

    // The file came from the command line, so its name is confirmed once in the save dialog.
    await t.key(win, 'ctrl+s')
    await confirmSaveDialog(t)
    await waitFor(async () => (await readFile(file, 'utf8')).startsWith('<!DOCTYPE html>\n<html lang="en">'), { what: 'the write' })
    assert.equal(await readFile(file, 'utf8'), saved('edited on screen', 'p { margin: 0; }', 'console.log(1)'))
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 page.html', { what: 'the mark to go' })
    await windowTitled(t, win, 'Tovrin Quillpane \u2014 page.html')

    // Now chosen in the dialog, the file is saved in place at once.
    await typeHtml(t, s, win, 'second edit')
    await t.key(win, 'ctrl+s')
    await waitFor(async () => (await readFile(file, 'utf8')).includes('\nsecond edit\n'), { what: 'the second write' })
    assert.equal((await run('xdotool', ['search', '--onlyvisible', '--name', '^Save File$'], { env: t.env }).catch((e) => e)).code, 1)
  })
})

test('closing with unsaved changes asks; Cancel keeps the window, Don\u2019t Save exits with 0', async () => {
  await withDesktop({}, async (t) => {
    const recorder = await exitCodeRecorder(t)
    const { s, win, file } = await startWithFile(t, 'notes.html', '<p>notes</p>', { program: recorder.program })
    await typeHtml(t, s, win, 'changed')

    await closeToPrompt(t, s, win)
    assert.match(await pageText(s), /notes\.html has unsaved changes\. Save before closing\?/)
    await clickButtonLabelled(s, 'Cancel')
    await waitFor(async () => !(await pageText(s)).includes('Save changes?'), { what: 'the prompt to close' })
    await t.findWindow('Tovrin Quillpane.*')
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 notes.html *')

    await t.key(win, 'ctrl+w')
    await waitFor(async () => (await pageText(s)).includes('Save changes?'), { what: 'the prompt again' })
    await clickToExit(s, "Don't Save")
    assert.equal(await recorder.code(), '0')
    assert.equal(await readFile(file, 'utf8'), '<p>notes</p>')
  })
})

test('a second launch with a file opens it in the running program', async () => {
  await withDesktop({ dbus: true }, async (t) => {
    const { s } = await t.startWithEditors()
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 Untitled')
    const file = join(t.home, 'style.css')
    await writeFile(file, 'body { margin: 0; }')
    // A broadcast reaches only the listeners present at that moment, and the page subscribes some moments
    // after it shows: hand over again until the page has taken it.
    let opened = false
    for (let attempt = 0; attempt < 5 && !opened; attempt++) {
      const second = spawn(programPath(), [file], { cwd: t.home, env: t.env, stdio: 'ignore' })
      assert.equal(await new Promise((ok) => second.on('exit', ok)), 0)
      opened = await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 style.css', { what: 'the handed-over file' })
        .then(() => true, () => false)
    }
    assert.ok(opened, 'the handed-over file never opened')
    await paneShows(s, 'css', 'body { margin: 0; }')
    await paneShows(s, 'html', '<p>Edit your stylesheet \u2014 preview updates live.</p>')
  })
})

test('a project typed, closed and started again is restored', async () => {
  await withDesktop({}, async (t) => {
    const recorder = await exitCodeRecorder(t)
    let { s, win } = await t.startWithEditors({ program: recorder.program })
    await typeHtml(t, s, win, 'kept across runs')
    await waitFor(
      () => s.execute('return (localStorage.getItem("quorvell_project_default") ?? "").includes("kept across runs")'),
      { what: 'autosave' },
    )
    await closeToPrompt(t, s, win)
    assert.match(await pageText(s), /Untitled has unsaved changes\. Save before closing\?/)
    await clickToExit(s, "Don't Save")
    assert.equal(await recorder.code(), '0')
    await s.delete()

    ;({ s, win } = await t.startWithEditors({ program: recorder.program }))
    await waitFor(async () => (await paneText(s, 'html')) === 'kept across runs', { ...WAIT, what: 'the restored project' })
  })
})

// Steps the document tests of the real program share: start it with a file, type the HTML pane, leave the
// program by a button, confirm the save dialog, and learn the program's exit code.
import { chmod, readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { programPath, run, waitFor } from './harness.mjs'
import { clickButtonLabelled, paneShows, paneText } from './ui-support.mjs'

// Bounds only: on a busy machine the program can take a minute to show its editors.
export const WAIT = { timeoutMs: 90000 }
// The program's exit code, recorded by a wrapper: a session leaves the test no hold on the process it drives.
export async function exitCodeRecorder(t) {
  const wrapper = join(t.home, 'quillpane-wrapper.sh')
  const codeFile = join(t.home, 'exit-code')
  await writeFile(wrapper, `#!/bin/sh\nrm -f "${codeFile}"\n"${programPath()}" "$@"\necho $? > "${codeFile}"\n`)
  await chmod(wrapper, 0o755)
  return {
    program: wrapper,
    code: () => waitFor(() => readFile(codeFile, 'utf8').then((text) => text.trim()).catch(() => ''), { what: 'the program to end' }),
  }
}

// Starts the program with a file `name` holding `html` on its command line; done once the editors show it.
export async function startWithFile(t, name, html, options = {}) {
  const file = join(t.home, name)
  await writeFile(file, html)
  const { s, win } = await t.startWithEditors({ ...options, args: [file] })
  await waitFor(async () => (await s.title()) === `Tovrin Quillpane \u2014 ${name}`, { ...WAIT, what: 'the opened file' })
  await paneShows(s, 'html', html)
  return { s, win, file }
}

// Replaces a pane's text by typing, as a user would.
export async function typeInPane(t, s, win, pane, text) {
  // The editors remount when a project or file loads; click once they stand still.
  await waitFor(async () => {
    await s.click(await s.find(`#editor-${pane} .monaco-editor .view-lines`))
    return true
  }, { what: `the ${pane} editor to take a click` })
  // Without a window manager nothing gives the window the keyboard focus.
  await run('xdotool', ['windowfocus', '--sync', win], { env: t.env })
  await t.key(win, 'ctrl+a')
  await run('xdotool', ['type', '--window', win, text], { env: t.env })
  await paneShows(s, pane, text)
}

export const typeHtml = (t, s, win, text) => typeInPane(t, s, win, 'html', text)

// The program may end before the click's script call returns.
export const clickToExit = (s, label) => clickButtonLabelled(s, label).catch(() => undefined)

// Confirms the save dialog as it comes up, and the overwrite question after it.
export async function confirmSaveDialog(t) {
  const dialog = await t.findWindow('Save File')
  await t.key(dialog, 'Return')
  let lastPress = Date.now()
  await waitFor(async () => {
    const ids = await run('xdotool', ['search', '--onlyvisible', '--name', '^Save File$'], { env: t.env }).then((r) => r.stdout.trim(), () => '')
    if (!ids) return true
    // The overwrite question takes the keyboard focus from the chooser. Press again only when the dialog
    // has outlived the last press by a while: a Return sent while it is closing would land in the editor.
    if (Date.now() - lastPress > 3000) {
      await run('xdotool', ['key', '--clearmodifiers', 'Return'], { env: t.env }).catch(() => undefined)
      lastPress = Date.now()
    }
    return false
  }, { what: 'the save dialog to close' })
}

// The HTML text of a project's stored record, or null.
export const storedHtml = (s, id = 'default') =>
  s.execute('return JSON.parse(localStorage.getItem("quorvell_project_" + arguments[0]) ?? "null")?.htmlCode ?? null', [id])

// One long line of the HTML pane, which the editor wraps onto several view lines.
export const htmlLine = async (s) => (await paneText(s, 'html')).replace(/\n/g, '')

// The data folder, and the text of the unsaved copy the program keeps there (null when there is none).
export const dataFolder = (t) => join(t.env.XDG_DATA_HOME, 'com.tovrin.quillpane')
export const unsavedCopy = (t) => readFile(join(dataFolder(t), 'unsaved-file.json'), 'utf8').catch(() => null)

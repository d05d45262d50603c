// Host commands, menu accelerators, the close protocol, command permissions and the file services, in the real
// program under Xvfb (or a headless sway) driven through WebDriver and real keys.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { chmod, mkdir, readdir, readFile, stat, writeFile } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { programPath, run, waitFor, withDesktop } from './harness.mjs'
import { hostEvents } from './host-protocol.mjs'
import { choosePath, onEachBackend, press, type, windowGone } from './ui-support.mjs'

const MENU_EVENTS = [
  hostEvents.fileOpen,
  hostEvents.fileSave,
  hostEvents.fileSaveAs,
  hostEvents.fileExport,
  hostEvents.fileClose,
  hostEvents.closeRequested,
]

// Subscribes the test's own listeners next to the page's and records what reaches them.
const RECORD = `
const done = arguments[arguments.length - 1]
const shell = window.__QUILLPANE__
const mine = new Set()
window.__seen = []
const pageDeliver = shell.__deliver
shell.__deliver = function (ids, event, payload) {
  if (ids.some((id) => mine.has(id))) window.__seen.push({ event, payload })
  return pageDeliver.apply(this, arguments)
}
Promise.all(arguments[0].map((event) => shell.invoke('plugin:event|listen', { event, target: { kind: 'Any' } })
  .then((id) => mine.add(id)))).then(() => done(true), (e) => done(String(e)))`

// The program with its page up and the test's own listeners registered next to the page's.
async function startApp(t, options = {}) {
  const { s, win } = await t.startWithEditors(options)
  assert.equal(await s.executeAsync(RECORD, [MENU_EVENTS]), true)
  return { s, win }
}

// [ok, value or error]; the page's call resolves with the host's value or rejects with its sentence.
const invoke = (s, cmd, args) =>
  s.executeAsync(
    `const done = arguments[arguments.length - 1]
     window.__QUILLPANE__.invoke(arguments[0], arguments[1]).then((v) => done([true, v]), (e) => done([false, e]))`,
    [cmd, args],
  )

const seen = (s) => s.execute('return window.__seen.map((e) => e.event)')

// The machine may be busy: the bounds only keep a broken build from hanging the suite.
const findWindow = (t, name) => t.findWindow(name, 60000)

// The system's Python starts fast, where a version manager's shim can outlast the helper's bound on a busy machine.
async function requestClose(t, win) {
  const path = t.env.PATH
  t.env.PATH = `/usr/bin:${path}`
  try {
    await t.requestClose(win)
  } finally {
    t.env.PATH = path
  }
}

// A wrapper that records the program's exit code: a session leaves the test no hold on the process it drives.
async function exitCodeRecorder(t) {
  const wrapper = join(t.home, 'quillpane-wrapper.sh')
  const codeFile = join(t.home, 'exit-code')
  await writeFile(wrapper, `#!/bin/sh\n"${programPath()}" "$@"\necho $? > "${codeFile}"\n`)
  await chmod(wrapper, 0o755)
  return {
    program: wrapper,
    code: () =>
      waitFor(() => readFile(codeFile, 'utf8').then((text) => text.trim()).catch(() => ''), {
        timeoutMs: 30000,
        what: 'the program to end',
      }),
  }
}

// Types into the HTML editor until the project shows unsaved changes (the editor may still be starting).
async function makeDirty(t, s, win) {
  const dirty = () => s.execute('return !!document.querySelector(\'[title="Unsaved changes"]\')')
  await waitFor(
    async () => {
      await s.execute('document.querySelector(".monaco-editor textarea")?.focus()')
      await type(t, win, 'x')
      return waitFor(dirty, { timeoutMs: 2000 }).catch(() => false)
    },
    { timeoutMs: 60000, what: 'the unsaved-changes mark' },
  )
}

onEachBackend('menu accelerators reach the page as their host events', async (_, backend) => {
  await withDesktop({ backend }, async (t) => {
    const { s, win } = await startApp(t)
    // Each key's page action opens a file chooser; cancel it before the next key.
    const keys = [
      ['ctrl+o', 'quillpane:file-open', 'Open File'],
      ['ctrl+s', 'quillpane:file-save', 'Save File'],
      ['ctrl+shift+s', 'quillpane:file-save-as', 'Save File'],
      ['ctrl+shift+e', 'quillpane:file-export', 'Save File'],
    ]
    const expected = []
    for (const [key, event, chooser] of keys) {
      await press(t, win, key)
      expected.push(event)
      await waitFor(async () => (await seen(s)).length === expected.length, { timeoutMs: 45000, what: `${event} after ${key}` })
      assert.deepEqual(await seen(s), expected)
      const dialog = await findWindow(t, chooser)
      await press(t, dialog, 'Escape')
      await windowGone(t, chooser)
    }
    assert.deepEqual(
      await s.execute('return window.__seen.map((e) => e.payload)'),
      expected.map(() => null),
    )
    // With unsaved changes the close flow asks first, so the window stays.
    await makeDirty(t, s, win)
    await press(t, win, 'ctrl+w')
    await waitFor(async () => (await seen(s)).includes('quillpane:file-close'), { timeoutMs: 45000, what: 'quillpane:file-close' })
    await waitFor(() => s.execute('return document.body.innerText.includes("Save changes?")'), { timeoutMs: 45000, what: 'the prompt' })
    assert.deepEqual(await seen(s), [...expected, 'quillpane:file-close'])
  })
})

// The old page's ask for events dies with it; the new page's bridge asks afresh, and only its listeners run.
test('after the page reloads, a menu accelerator reaches the new page once', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await startApp(t)
    await s.execute('window.__before = true; setTimeout(() => location.reload(), 0)')
    await waitFor(
      () => s.execute(`return !window.__before && typeof window.__QUILLPANE__?.__deliver === 'function'
        && document.querySelectorAll('.monaco-editor').length === 3`).catch(() => false),
      { timeoutMs: 120000, what: 'the reloaded page' },
    )
    assert.equal(await s.executeAsync(RECORD, [MENU_EVENTS]), true)
    await press(t, win, 'ctrl+o')
    await waitFor(async () => (await seen(s)).length > 0, { timeoutMs: 45000, what: 'quillpane:file-open after ctrl+o' })
    const dialog = await findWindow(t, 'Open File')
    await press(t, dialog, 'Escape')
    await windowGone(t, 'Open File')
    assert.deepEqual(await seen(s), ['quillpane:file-open'])
  })
})

onEachBackend('the close button is held back until the page confirms, then the program exits with 0', async (_, backend) => {
  await withDesktop({ backend }, async (t) => {
    const recorder = await exitCodeRecorder(t)
    const { s, win } = await startApp(t, { program: recorder.program })
    await makeDirty(t, s, win)
    // Two requests: both held back, both announced; the window stays.
    await requestClose(t, win)
    await waitFor(async () => (await seen(s)).length === 1, { timeoutMs: 45000, what: 'window-close-requested' })
    await requestClose(t, win)
    await waitFor(async () => (await seen(s)).length === 2, { timeoutMs: 45000, what: 'a second window-close-requested' })
    assert.deepEqual(await seen(s), ['window-close-requested', 'window-close-requested'])
    assert.equal(await s.execute('return document.body.innerText.includes("Save changes?")'), true)
    await findWindow(t, 'Tovrin Quillpane.*')

    // "Don't Save" makes the page call finish_close.
    const buttons = await s.execute(
      'return [...document.querySelectorAll("button")].map((b) => b.textContent.trim())',
    )
    assert.ok(buttons.includes("Don't Save"), buttons.join(', '))
    // Clicked after the script returns; the program may end before WebDriver hears back.
    await s
      .execute(
        'setTimeout(() => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Don\'t Save").click(), 200)',
      )
      .catch(() => undefined)
    assert.equal(await recorder.code(), '0')
  })
})

test('commands the page may not run are refused with their texts', async () => {
  await withDesktop({}, async (t) => {
    const { s } = await startApp(t)
    const unpicked = join(t.home, 'never-picked.html')
    const cases = [
      ['plugin:fs|write_text_file', { path: unpicked, contents: 'x' }, `forbidden path: ${unpicked}`],
      ['plugin:fs|write_file', { path: unpicked, data: 'eA==' }, `forbidden path: ${unpicked}`],
      ['plugin:fs|read_text_file', { path: '/etc/hostname' }, 'forbidden path: /etc/hostname'],
      ['plugin:clipboard-manager|write_text', { text: 'x' },
        'Command plugin:clipboard-manager|write_text not allowed by ACL'],
      ['plugin:window|set_title', { value: 'x' }, 'Command plugin:window|set_title not allowed by ACL'],
      ['plugin:fs|seek', {}, 'Command plugin:fs|seek not allowed by ACL'],
      ['plugin:opener|open_url', { url: 'file:///etc/passwd' }, 'Not allowed to open url file:///etc/passwd'],
      ['plugin:fs|exists', { path: '/' }, 'Command plugin:fs|exists not found'],
      ['Finish_close', {}, 'Command Finish_close not found'],
      ['read_text_file_path', {},
        'invalid args `path` for command `read_text_file_path`: command read_text_file_path missing required key path'],
      ['read_text_file_path', { path: 5 },
        'invalid args `path` for command `read_text_file_path`: invalid type: integer `5`, expected a string'],
      ['check_for_updates', { channel: 5 },
        'invalid args `channel` for command `check_for_updates`: invalid type: integer `5`, expected a string'],
    ]
    for (const [cmd, args, error] of cases) assert.deepEqual(await invoke(s, cmd, args), [false, error], cmd)
    await assert.rejects(stat(unpicked), { code: 'ENOENT' })

    // The preview lives in a view of its own: the app page holds no frame, and its preview calls are checked too.
    assert.equal(await s.execute('return document.querySelectorAll("iframe").length'), 0)
    const previewCases = [
      ['plugin:preview|load', { generation: 1, html: '<p>x</p>', sandbox: 'allow-scripts allow-top-navigation' }, 'invalid preview document: sandbox'],
      ['plugin:preview|layout', { area: { x: 'left', y: 0, width: 1, height: 1 } }, 'invalid preview layout: x'],
      ['plugin:preview|eval', {}, 'Command plugin:preview|eval not allowed by ACL'],
    ]
    for (const [cmd, args, error] of previewCases) assert.deepEqual(await invoke(s, cmd, args), [false, error], cmd)
  })
})

test('a file picked in the open dialog can be read and saved again; Save As writes the chosen path', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await startApp(t)
    const dir = join(t.home, 'work')
    await mkdir(dir)
    const picked = join(dir, 'picked.html')
    await writeFile(picked, '<!DOCTYPE html><html><head><style>p { color: red; }</style></head>' +
      '<body><p>picked text</p></body></html>')

    await press(t, win, 'ctrl+o')
    await choosePath(t, 'Open File', picked, 'ctrl+l')
    await waitFor(async () => (await s.title()).includes('picked.html'), { timeoutMs: 45000, what: 'the opened file in the title' })

    await press(t, win, 'ctrl+s')
    await waitFor(async () => (await readFile(picked, 'utf8')).startsWith('<!DOCTYPE html>\n<html lang="en">'), {
      what: 'the saved document',
    })
    const saved = await readFile(picked, 'utf8')
    assert.match(saved, /<p>picked text<\/p>/)
    assert.match(saved, /p \{ color: red; \}/)

    const target = join(dir, 'saved-as.html')
    await press(t, win, 'ctrl+shift+s')
    await choosePath(t, 'Save File', target)
    await waitFor(() => readFile(target, 'utf8').catch(() => ''), { timeoutMs: 45000, what: 'the Save As file' })
    assert.match(await readFile(target, 'utf8'), /<p>picked text<\/p>/)
    // Written through a temporary file in the same folder, none left behind.
    assert.deepEqual((await readdir(dir)).sort(), ['picked.html', 'saved-as.html'])
  })
})

test('a file dropped onto the window can be read for the rest of the run', async () => {
  await withDesktop({}, async (t) => {
    let source
    try {
      const { s, win } = await startApp(t)
      const dropped = join(t.home, 'dropped.html')
      await writeFile(dropped, '<p>dropped</p>')
      assert.deepEqual(await invoke(s, 'plugin:fs|read_text_file', { path: dropped }), [false, `forbidden path: ${dropped}`])

      // A file manager's drag: press on the source window, move onto the web view, release.
      const helper = join(dirname(fileURLToPath(import.meta.url)), 'drag_source.py')
      source = spawn('/usr/bin/python3', [helper, dropped], { env: t.env, stdio: ['ignore', 'pipe', 'inherit'] })
      const from = await t.windowInfo(await findWindow(t, 'drag source'))
      const to = await t.windowInfo(win)
      const x = (args) => run('xdotool', args, { env: t.env })
      await x(['mousemove', '--sync', String(from.x + from.width / 2), String(from.y + from.height / 2)])
      await x(['mousedown', '1'])
      for (let i = 1; i <= 10; i++) {
        const px = from.x + from.width / 2 + ((to.x + to.width / 2 - from.x - from.width / 2) * i) / 10
        const py = from.y + from.height / 2 + ((to.y + to.height / 2 - from.y - from.height / 2) * i) / 10
        await x(['mousemove', '--sync', String(Math.round(px)), String(Math.round(py))])
        await new Promise((ok) => setTimeout(ok, 100))
      }
      await x(['mouseup', '1'])
      await waitFor(async () => (await invoke(s, 'plugin:fs|read_text_file', { path: dropped }))[0], {
        what: 'the dropped file to become readable',
      })
      assert.deepEqual(await invoke(s, 'plugin:fs|read_text_file', { path: dropped }), [true, '<p>dropped</p>'])
      // The page stayed on the app's own origin.
      assert.match(await s.url(), /^quillpane:\/\/app\//)
    } finally {
      source?.kill()
    }
  })
})

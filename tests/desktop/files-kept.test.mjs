// What the user types is kept where a crash cannot take it, whatever the file's size, and when the data folder
// cannot keep it (full, read-only) the window says so. The data folder's faults are staged in a mount namespace
// of the program's own (the tests run as root): a small tmpfs, or a read-only bind mount.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { chmod, mkdir, mkdtemp, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { programPath, run, waitFor, withDesktop } from './harness.mjs'
import { pageText, press } from './ui-support.mjs'
import { WAIT, confirmSaveDialog, dataFolder, unsavedCopy } from './documents-support.mjs'

const projectDot = 'button[title^="Open a saved workspace"] span[title]'
const dotTitle = (s) => s.execute('return document.querySelector(arguments[0]).title', [projectDot])

// An HTML file of about `bytes` bytes in lines a reader of the pane could take in.
async function bigFile(dir, name, bytes) {
  const line = `<p>${'filler text '.repeat(8)}</p>\n`
  const file = join(dir, name)
  await writeFile(file, line.repeat(Math.ceil(bytes / line.length)))
  return file
}

// Types `text` at the very start of the HTML pane, as a user would.
async function typeAtStart(t, s, win, text) {
  // A pane this long takes a while to lay out; its input field takes the focus as a click would give it.
  await waitFor(() => s.execute(`const input = document.querySelector('#editor-html .monaco-editor textarea')
    input?.focus(); return document.activeElement === input && !!input`), { ...WAIT, what: 'the HTML editor to take the focus' })
  await run('xdotool', ['windowfocus', '--sync', win], { env: t.env })
  await t.key(win, 'ctrl+Home')
  await run('xdotool', ['type', '--window', win, text], { env: t.env })
  await waitFor(async () => (await s.title()).endsWith(' *'), { what: 'the unsaved mark' })
  // Every key in, before the test acts on the text: on a busy machine the keys arrive over a while.
  await waitFor(async () => (await firstLine(s)).replace(/\u00a0/g, ' ').startsWith(text), { ...WAIT, what: `"${text}" in the pane` })
}

const firstLine = (s) => s.execute(`return [...document.querySelectorAll('#editor-html .view-line')]
  .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))[0]?.textContent ?? ''`)

async function startWith(t, file, options = {}) {
  const { s, win } = await t.startWithEditors({ ...options, args: [file] })
  const name = file.split('/').pop()
  await waitFor(async () => (await s.title()).startsWith(`Tovrin Quillpane \u2014 ${name}`), { ...WAIT, what: `${name} in the title` })
  return { s, win }
}

test('a 5.5 MB and a 9 MB file keep their unsaved changes through a kill of the program', async () => {
  await withDesktop({}, async (t) => {
    for (const [name, bytes] of [['big.html', 5.5e6], ['bigger.html', 9e6]]) {
      const file = await bigFile(t.home, name, bytes)
      let { s, win } = await startWith(t, file)
      await typeAtStart(t, s, win, 'EDITMARK ')
      await waitFor(async () => (await unsavedCopy(t) ?? '').includes('EDITMARK'), { ...WAIT, what: `the unsaved copy of ${name}` })
      assert.ok((await stat(join(dataFolder(t), 'unsaved-file.json'))).size > bytes, 'the whole text is in the copy')
      assert.equal(await dotTitle(s), 'Unsaved changes')
      process.kill(await t.windowPid(win), 'SIGKILL')
      await s.delete()

      ;({ s, win } = await startWith(t, file))
      await waitFor(async () => (await s.title()) === `Tovrin Quillpane \u2014 ${name} *`, { ...WAIT, what: `the recovered ${name}` })
      assert.match(await pageText(s), new RegExp(`Unsaved changes to ${name.replace('.', '\\.')} were recovered from the last run\\.`))
      let shown = ''
      await waitFor(async () => /^EDITMARK\s*<p>filler/.test(shown = await firstLine(s)), { ...WAIT, what: 'the edit in the pane' })
        .catch((e) => { throw new Error(`${e.message}; the first line: ${JSON.stringify(shown)}`) })
      assert.doesNotMatch(await readFile(file, 'utf8'), /EDITMARK/)
      process.kill(await t.windowPid(win), 'SIGKILL')
      await s.delete()
      await rm(join(dataFolder(t), 'unsaved-file.json'), { force: true })
    }
  })
})

// The newest dialog's button: the question of Save stands over the prompt that started it.
const clickNewest = (s, label) =>
  s.execute('[...document.querySelectorAll("button")].filter((b) => b.textContent.trim() === arguments[0]).at(-1).click()', [label])

// [case, whether the file is on the command line of the program started again]
const startsAgain = [
  ['with the file on its command line, which meets its recovered changes', true],
  ['without it', false],
]

for (const [name, handedOver] of startsAgain) {
  test(`a file another program changed while the program was killed, started again ${name}: Save with the recovered changes asks before writing over it`, async () => {
    await withDesktop({}, async (t) => {
      const file = join(t.home, 'notes.html')
      await writeFile(file, '<p>notes</p>')
      let { s, win } = await startWith(t, file)
      await typeAtStart(t, s, win, 'EDITMARK ')
      await waitFor(async () => (await unsavedCopy(t) ?? '').includes('EDITMARK'), { ...WAIT, what: 'the unsaved copy' })
      process.kill(await t.windowPid(win), 'SIGKILL')
      await s.delete()
      await writeFile(file, '<p>changed elsewhere</p>')

      ;({ s, win } = handedOver ? await startWith(t, file) : await t.startWithEditors())
      await waitFor(async () => (await pageText(s)).includes('Unsaved changes to notes.html were recovered from the last run.'), { ...WAIT, what: 'the recovered changes' })
      if (handedOver) {
        // Handed over again, the file meets its recovered changes, and the program asks what becomes of them.
        await waitFor(async () => (await pageText(s)).includes('notes.html has unsaved changes. Save before opening the file?'), { ...WAIT, what: 'the prompt' })
        await clickNewest(s, 'Save')
      } else {
        await press(t, win, 'ctrl+s')
      }
      await waitFor(async () => (await pageText(s)).includes('Save over notes.html?'), { ...WAIT, what: 'the question' })
        .catch(async (e) => { throw new Error(`${e.message}; the window showed: ${(await pageText(s)).slice(-300)}; the title: ${await s.title()}`) })
      assert.match(await pageText(s), /Another program has changed the file since it was last opened or saved here; saving here replaces that change\./)
      await clickNewest(s, 'Cancel')
      await waitFor(async () => !(await pageText(s)).includes('Save over notes.html?'), { what: 'the question to go' })
      assert.equal(await readFile(file, 'utf8'), '<p>changed elsewhere</p>')
    })
  })
}

// A program wrapper that runs the program in a mount namespace made by `setup` (shell text, given the data folder
// as $1), so that nothing of it is seen outside the program.
async function namespacedProgram(t, setup) {
  const wrapper = join(t.home, 'namespaced.sh')
  await writeFile(wrapper, `#!/bin/sh\nexec unshare -m --propagation private sh -c '${setup} && shift && exec "$@"' sh "${dataFolder(t)}" "${programPath()}" "$@"\n`)
  await chmod(wrapper, 0o755)
  return wrapper
}

// A mount namespace that outlives each program, with the data folder mounted by `mount` (shell text, given the
// folder as $0), kept while the holder runs.
async function heldDataFolder(t, mount) {
  await mkdir(dataFolder(t), { recursive: true })
  const holder = spawn('unshare', ['-m', '--propagation', 'private', 'sh', '-c',
    `${mount} && echo ready && exec sleep 3600`, dataFolder(t)], { stdio: ['ignore', 'pipe', 'inherit'] })
  await new Promise((ok, fail) => {
    holder.stdout.once('data', ok)
    holder.once('exit', (code) => fail(new Error(`the data folder's holder ended (${code})`)))
  })
  const wrapper = join(t.home, 'in-held-folder.sh')
  await writeFile(wrapper, `#!/bin/sh\nexec nsenter --mount=/proc/${holder.pid}/ns/mnt --wd="$PWD" -- "${programPath()}" "$@"\n`)
  await chmod(wrapper, 0o755)
  const enter = ['nsenter', `--mount=/proc/${holder.pid}/ns/mnt`, 'sh', '-c']
  const inside = (command) => run(enter[0], [...enter.slice(1), command, dataFolder(t)])
  // In a process group of its own, which `stop` ends whole.
  const insideAfterwards = (command) => {
    const child = spawn(enter[0], [...enter.slice(1), command, dataFolder(t)], { stdio: 'ignore', detached: true })
    return { stop: () => { try { process.kill(-child.pid, 'SIGKILL') } catch { /* already ended */ } } }
  }
  return { program: wrapper, inside, insideAfterwards, end: () => holder.kill('SIGKILL') }
}

// A small tmpfs on the data folder.
const smallDataFolder = (t, size) => heldDataFolder(t, `mount -t tmpfs -o size=${size} tmpfs "$0"`)

test('a copy that does not fit the data folder: the dot says so while editing, and the next start says the changes were lost', async () => {
  let folder
  try {
    await withDesktop({}, async (t) => {
      folder = await smallDataFolder(t, '3m')
      const file = await bigFile(t.home, 'big.html', 5.5e6)
      let { s, win } = await startWith(t, file, { program: folder.program })
      await typeAtStart(t, s, win, 'EDITMARK ')
      const refusal = `Failed to write ${join(dataFolder(t), 'unsaved-file.json')}: No space left on device`
      await waitFor(async () => (await dotTitle(s)) === `Not stored: No copy of the changes can be kept (${refusal})`, { ...WAIT, what: 'the dot to say so' })
      process.kill(await t.windowPid(win), 'SIGKILL')
      await s.delete()

      ;({ s, win } = await t.startWithEditors({ program: folder.program }))
      const lost = `Unsaved changes to big.html could not be kept: ${refusal}.`
      await waitFor(async () => (await pageText(s)).includes(lost), { ...WAIT, what: 'the start to say the changes were lost' })
      assert.doesNotMatch(await pageText(s), /were recovered/)
    })
  } finally {
    folder?.end()
  }
})

// The threads of process `pid` that wait on a disk (state D), by id and name; the event loop is the process's
// first thread, the host's file work runs on its task workers.
async function threadsOnDisk(pid) {
  const tids = await readdir(`/proc/${pid}/task`).catch(() => [])
  const waiting = []
  for (const tid of tids) {
    const stat = await readFile(`/proc/${pid}/task/${tid}/stat`, 'utf8').catch(() => '')
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))
    if (stat.slice(stat.lastIndexOf(')') + 2).startsWith('D')) waiting.push({ tid: Number(tid), name })
  }
  return waiting
}
// The write of the copy (or the look at the folder that follows it) waits: on the event loop or on a task worker.
const copyWaits = async (pid) => (await threadsOnDisk(pid)).some(({ tid, name }) => tid === pid || name === 'qp-task-worker')

// A probe of the page that gives up after `ms`: on a window whose event loop stands still it never returns.
const withinBound = (probe, ms) => Promise.race([probe, new Promise((resolve) => setTimeout(() => resolve(false), ms))])

test('the unsaved copy is written off the event loop: a disk that stalls the write stops neither typing nor the window, and the last copy is the one kept', async () => {
  let folder
  try {
    await withDesktop({}, async (t) => {
      const image = join(t.home, 'data.img')
      await run('truncate', ['-s', '64M', image])
      await run('mkfs.ext4', ['-q', image])
      folder = await heldDataFolder(t, `mount -o loop "${image}" "$0"`)
      // Every write to the folder waits while it is frozen, as on a disk that stalls; it thaws by itself in the end,
      // so that a test cut short leaves nothing waiting for good.
      let laterThaw = null
      const freeze = async () => {
        await folder.inside('fsfreeze -f "$0"')
        laterThaw = folder.insideAfterwards('sleep 150; fsfreeze -u "$0"')
      }
      const thaw = async () => {
        await folder.inside('fsfreeze -u "$0"').catch(() => undefined)
        laterThaw?.stop()
      }
      try {
        const file = await bigFile(t.home, 'page.html', 1e5)
        const { s, win } = await startWith(t, file, { program: folder.program })
        await typeAtStart(t, s, win, 'FIRST ')
        // Read where the program sees it, inside its namespace.
        const copy = () => folder.inside('cat "$0/unsaved-file.json" 2>/dev/null || true').then((r) => r.stdout)
        await waitFor(async () => (await copy()).includes('FIRST'), { ...WAIT, what: 'the first copy' })
        const pid = await t.windowPid(win)

        await freeze()
        await typeAtStart(t, s, win, 'SECOND ')
        await waitFor(() => copyWaits(pid), { ...WAIT, what: 'the next copy to wait on the disk' })
        // Typed while that copy waits: the keys reach the editor, and the page answers.
        await t.key(win, 'ctrl+Home')
        await run('xdotool', ['type', '--window', win, 'THIRD '], { env: t.env })
        let shown = ''
        await waitFor(() => withinBound(firstLine(s).then((line) => (shown = line).replace(/\u00a0/g, ' ').startsWith('THIRD SECOND FIRST')), 5000),
          { timeoutMs: 45000, what: 'the keys typed while the copy waits' })
          .catch((e) => { throw new Error(`${e.message}; the first line: ${JSON.stringify(shown)}`) })
        assert.ok((await threadsOnDisk(pid)).every(({ tid }) => tid !== pid), 'the event loop does not wait on the disk')

        await thaw()
        await waitFor(async () => (await copy()).includes('THIRD SECOND FIRST'), { ...WAIT, what: 'the last copy, once the disk thaws' })
      } finally {
        await thaw()
      }
    })
  } finally {
    folder?.end()
  }
})

// [case, the namespace's set-up of the data folder ($1), the system's reason]
const unwritable = [
  ['on a full file system', 'mount -t tmpfs -o size=512k tmpfs "$1" && { cat /dev/zero > "$1/filler" 2>/dev/null; true; }', 'No space left on device'],
  ['read-only', 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1"', 'Read-only file system'],
  ['in a read-only HOME, not made yet', 'mount --bind "$HOME" "$HOME" && mount -o remount,bind,ro "$HOME"', 'Read-only file system'],
]

for (const [name, setup, reason] of unwritable) {
  test(`a data folder ${name}: the window says nothing typed can be kept, and why; Save to a file still works`, async () => {
    const elsewhere = await mkdtemp(join(tmpdir(), 'qp-elsewhere-'))
    try {
      await withDesktop({}, async (t) => {
        if (!name.includes('not made')) await mkdir(dataFolder(t), { recursive: true })
        const program = await namespacedProgram(t, setup)
        const file = join(elsewhere, 'page.html')
        await writeFile(file, '<p>on disk</p>')
        const { s, win } = await startWith(t, file, { program })
        const problem = `The data folder ${dataFolder(t)} cannot be written (${reason})`
        const line = `Nothing you type can be kept: ${problem}. Save to a file to keep your work.`
        await waitFor(async () => (await pageText(s)).includes(line), { ...WAIT, what: 'the line that says so' })
        assert.equal(await dotTitle(s), `Not stored: ${problem}`)

        await typeAtStart(t, s, win, 'typed ')
        await t.key(win, 'ctrl+s')
        await confirmSaveDialog(t)
        await waitFor(async () => (await readFile(file, 'utf8')).includes('typed <p>on disk</p>'), { ...WAIT, what: 'the save to the file' })
        assert.ok((await pageText(s)).includes(line), 'the line stays while the folder takes no writes')
      })
    } finally {
      await rm(elsewhere, { recursive: true, force: true })
    }
  })
}

// Helpers of the file-intake desktop tests: files to hand over, second launches, broadcasts seen by the page,
// the X input focus that raising the window moves (Xvfb runs no window manager), and the program's dialogs as
// assistive technology reads them.
import assert from 'node:assert/strict'
import { mkdir, writeFile } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { run, waitFor } from './harness.mjs'

// Writes small files into a folder of the test's home and returns their absolute paths.
export async function workFolder(t, folder, names) {
  const dir = join(t.home, folder)
  await mkdir(dir, { recursive: true })
  for (const name of names) await writeFile(join(dir, name), `<!-- ${name} -->\n`)
  return names.map((name) => join(dir, name))
}

// A second launch from `cwd`; resolves with its exit code once it has handed over and ended.
export async function handOver(t, args, cwd) {
  const p = t.start(args, { cwd })
  const { code } = await p.waitExit(120000)
  return code
}

// Records every hand-over broadcast that reaches the page of a program started with t.startWithEditors. The
// test subscribes as well, so nothing depends on how far the page's bridge has got; the page's own dispatcher
// still receives every delivery.
export async function recordBroadcasts(s) {
  await s.execute(`const shell = window.__QUILLPANE__; const deliver = shell.__deliver; window.__qpSeen = [];
    shell.__deliver = function (ids, event, payload) {
      if (event === 'quillpane:open-file' || event === 'quillpane:pending-files') window.__qpSeen.push([event, payload])
      return deliver.apply(this, arguments)
    }`)
  for (const event of ['quillpane:open-file', 'quillpane:pending-files']) {
    const reply = await s.invoke('plugin:event|listen', { event, target: { kind: 'Any' } })
    if (!reply.ok) throw new Error(`listen ${event}: ${reply.error}`)
  }
  return () => s.execute('return window.__qpSeen')
}

export async function focusedWindow(t) {
  const { stdout } = await run('xdotool', ['getwindowfocus'], { env: t.env, timeout: 10000 })
  return stdout.trim()
}

// A window of another program, to take the input focus away from ours.
export async function decoy(t) {
  const p = t.start(['-name', 'qp-decoy', 'decoy'], { program: 'xmessage' })
  const id = await waitFor(
    async () => (await run('xdotool', ['search', '--onlyvisible', '--classname', 'qp-decoy'], { env: t.env })).stdout.trim().split('\n')[0],
    { what: 'the decoy window', timeoutMs: 60000 },
  )
  return {
    async focus() {
      await run('xdotool', ['windowfocus', '--sync', id], { env: t.env, timeout: 10000 })
      if ((await focusedWindow(t)) !== id) throw new Error('the decoy did not take the focus')
    },
    close: () => p.stop(),
  }
}

// The dialogs the program shows, each as { name, role, labels, buttons }, through AT-SPI on the test's session
// bus. The program must be started with its accessibility bridge on (env NO_AT_BRIDGE: '0').
export async function programDialogs(t) {
  const script = join(dirname(fileURLToPath(import.meta.url)), 'atspi_dialogs.py')
  const { stdout } = await run('/usr/bin/python3', [script, 'com.tovrin.quillpane'], { env: t.env, timeout: 60000 })
  return stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line))
}

// The visible windows of process `pid`.
export async function windowsOf(t, pid) {
  const out = await t.x('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => '')
  return out.trim().split('\n').filter(Boolean)
}

// The message window of a launch that does not start (its title checked), once it shows.
export async function messageWindow(t, launch) {
  const [win] = await waitFor(async () => {
    const found = await windowsOf(t, launch.child.pid)
    return found.length > 0 && found
  }, { timeoutMs: 120000, what: 'the launch\'s message window' })
  assert.equal((await t.x('xdotool', ['getwindowname', win])).trim(), 'Not Started')
  return win
}

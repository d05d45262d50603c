// File reads in the real program under Xvfb: the guarded read against a file swapped under it, FIFOs in either
// route, and paths neither the file-system scope nor the guarded read must be fooled by.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdir, stat, symlink, truncate, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { withDesktop } from './harness.mjs'
import { choosePath, press } from './ui-support.mjs'

const mkfifo = (t, path) =>
  new Promise((ok, fail) => {
    const p = spawn('mkfifo', [path], { env: t.env })
    p.on('exit', (code) => (code === 0 ? ok() : fail(new Error(`mkfifo ${code}`))))
  })

// Exchanges two directory entries with each other over and over (renameat2 with RENAME_EXCHANGE).
function swapper(t, a, b) {
  const script = `import ctypes, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b = sys.argv[1].encode(), sys.argv[2].encode()
while True:
    libc.renameat2(-100, a, -100, b, 2)`
  return spawn('/usr/bin/python3', ['-c', script, a, b], { env: t.env, stdio: 'ignore' })
}

test('the guarded read gives the checked file or a refusal while a second process swaps it, and never waits on a FIFO', async () => {
  const swappers = []
  await withDesktop({}, async (t) => {
    try {
      const { s } = await t.startWithEditors()
      const race = join(t.home, 'race')
      await mkdir(join(race, 'dir'), { recursive: true })
      await writeFile(join(race, 'page.txt'), 'good')
      await writeFile(join(race, 'dir', 'passwd'), 'good')
      await symlink('/etc/passwd', join(race, 'passwd-link'))
      await writeFile(join(race, 'big.txt'), '')
      await truncate(join(race, 'big.txt'), 20 << 20)
      await mkfifo(t, join(race, 'fifo.txt'))
      await symlink('/etc', join(race, 'etc-link'))
      const refusals = new Set([
        'Path is not a regular file.',
        'Access to system paths is not allowed.',
        'Too many levels of symbolic links (os error 40)',
        'File is too large to open (20.0 MB; limit is 10 MB).',
      ])
      const cases = [
        ['a link into /etc', 'page.txt', 'passwd-link', 'page.txt'],
        ['a 20 MiB file', 'page.txt', 'big.txt', 'page.txt'],
        ['a FIFO', 'page.txt', 'fifo.txt', 'page.txt'],
        ['its folder for a link to /etc', 'dir', 'etc-link', 'dir/passwd'],
      ]
      for (const [what, checked, swapped, read] of cases) {
        const p = swapper(t, join(race, checked), join(race, swapped))
        swappers.push(p)
        // The page calls the command one call after the other; the outcomes that are not the file's text.
        const outcomes = await s.executeAsync(
          `const done = arguments[arguments.length - 1]
           const seen = new Set()
           ;(async () => {
             for (let i = 0; i < 600; i++) {
               try {
                 const text = await window.__QUILLPANE__.invoke('read_text_file_path', { path: arguments[0] })
                 if (text !== 'good') seen.add('read ' + text.length + ' other characters')
               } catch (e) { seen.add(String(e)) }
             }
           })().then(() => done([...seen]), (e) => done(['failed: ' + e]))`,
          [join(race, read)],
        )
        p.kill('SIGKILL')
        for (const outcome of outcomes) assert.ok(refusals.has(outcome), `${what}: ${outcome}`)
      }
      // The window still answers, and the FIFO itself is refused at once.
      assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] })
      await mkfifo(t, join(t.home, 'alone.fifo.txt'))
      assert.deepEqual(await s.invoke('read_text_file_path', { path: join(t.home, 'alone.fifo.txt') }),
        { ok: false, error: 'Path is not a regular file.' })
    } finally {
      for (const p of swappers) p.kill('SIGKILL')
    }
  })
})

test('the file-system service refuses FIFOs at once and every other spelling of a picked path, and the guarded read a NUL', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await t.startWithEditors()
    const fifo = join(t.home, 'page.html')
    await mkfifo(t, fifo)
    await press(t, win, 'ctrl+o')
    await choosePath(t, 'Open File', fifo, 'ctrl+l')
    // The open fails on the page's side without a message; the window goes on answering.
    assert.deepEqual(await s.invoke('plugin:fs|read_text_file', { path: fifo }),
      { ok: false, error: `Failed to read ${fifo}: not a regular file` })
    assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] })
    assert.equal(await s.title(), 'Tovrin Quillpane \u2014 Untitled')

    // The system reads up to a NUL and resolves ".." after links; the scope decides on the text as it is.
    const created = join(t.home, 'created.html')
    const spellings = [
      ['plugin:fs|read_text_file', { path: `/etc/hostname\0/../..${fifo}` }],
      ['plugin:fs|write_text_file', { path: `${created}\0/../page.html`, contents: 'x' }],
      ['plugin:fs|write_file', { path: `${created}\0/../page.html`, data: 'eA==' }],
      ['plugin:fs|read_text_file', { path: `${t.home}/x/../page.html` }],
      ['plugin:fs|read_text_file', { path: `${t.home}//page.html` }],
      ['plugin:fs|read_text_file', { path: `${fifo}/` }],
    ]
    for (const [cmd, args] of spellings)
      assert.deepEqual(await s.invoke(cmd, args), { ok: false, error: `forbidden path: ${args.path}` }, JSON.stringify(args.path))
    await assert.rejects(stat(created), { code: 'ENOENT' })
    // The guarded read takes the same test of a path, with its own sentence: a NUL ends no name early there either.
    await writeFile(join(t.home, 'a.txt'), 'the text before the NUL')
    for (const path of [`${t.home}/a.txt\0.html`, `/etc/hostname\0/../..${t.home}/a.txt`])
      assert.deepEqual(await s.invoke('read_text_file_path', { path }),
        { ok: false, error: 'Could not resolve path: Invalid argument (os error 22)' }, JSON.stringify(path))

    // A refusal quotes a path of any length only in part. Carrying 10 MB through the channel takes a while
    // on a busy machine; the figure is printed, not judged.
    await s.cmd('POST', '/timeouts', { script: 180000 })
    const [ok, error] = await s.executeAsync(
      `const done = arguments[arguments.length - 1]
       const started = performance.now()
       window.__QUILLPANE__.invoke('plugin:fs|read_text_file', { path: '/' + 'a'.repeat(10000000) })
         .then((v) => done([true, v]), (e) => done([false, e, performance.now() - started]))`,
    ).then(([okay, e, ms]) => {
      console.log(`a refused 10 MB path answered in ${Math.round(ms)} ms`)
      return [okay, e]
    })
    assert.equal(ok, false)
    assert.equal(error, `forbidden path: /${'a'.repeat(1023)}\u2026`)
  })
})

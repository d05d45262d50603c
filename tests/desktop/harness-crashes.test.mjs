// The harness keeps a backtrace of every crash of the program or of its web processes that the test did not
// cause on purpose, and fails the test with it.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtemp, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { descendants, processEnded, waitFor, withDesktop } from './harness.mjs'

const webProcess = async (pid) => {
  for (const child of await descendants(pid)) {
    const exe = (await readFile(`/proc/${child}/cmdline`, 'utf8').catch(() => '')).split('\0')[0]
    if (exe.endsWith('/WebKitWebProcess')) return child
  }
  return null
}

// SIGABRT, as an abort() sends: once JavaScriptCore runs in a process it takes SIGSEGV for its own use, and a
// sent one ends nothing.
const SIGNAL = 'SIGABRT'
const rows = [
  { name: 'the program', victim: async (pid) => pid, exe: /quillpane-test/, frames: /g_main_context|gtk_main|g_application_run/ },
  { name: 'a web process', victim: webProcess, exe: /WebKitWebProcess/, frames: /libwebkit2gtk|libjavascriptcoregtk/ },
]

for (const row of rows) {
  test(`a crash of ${row.name} fails the test with its backtrace, unless the test caused it on purpose`, async (t) => {
    // These crashes are this test's own: their backtraces stay out of the run's test-output/crashes.
    const output = process.env.QP_TEST_OUTPUT
    const own = await mkdtemp(join(tmpdir(), 'qp-crashes-'))
    process.env.QP_TEST_OUTPUT = own
    t.after(async () => {
      if (output === undefined) delete process.env.QP_TEST_OUTPUT
      else process.env.QP_TEST_OUTPUT = output
      await rm(own, { recursive: true, force: true })
    })
    for (const onPurpose of [false, true]) {
      const closed = await withDesktop({}, async (d) => {
        const p = d.start()
        await d.findWindow('Tovrin Quillpane.*', 180000)
        // Past their start: the engine ends the program itself ("readPIDFromPeer: Unexpected short read…") when
        // a web process dies before it has told the program its id.
        await new Promise((ok) => setTimeout(ok, 3000))
        const victim = await waitFor(() => row.victim(p.child.pid), { timeoutMs: 60000, what: `${row.name} to run` })
        if (onPurpose) d.crashesOnPurpose()
        process.kill(victim, SIGNAL)
        await processEnded(victim)
        // The program takes the end of its web process a moment later; the test ends after that.
        await new Promise((ok) => setTimeout(ok, 3000))
      }).then(() => null, (e) => e)
      if (onPurpose) {
        assert.equal(closed, null, 'a crash the test caused is no fault')
        continue
      }
      assert.ok(closed, 'the test fails')
      const file = closed.message.match(/backtraces in (\S+):/)?.[1]
      assert.ok(file, closed.message)
      assert.match(closed.message, row.exe)
      assert.match(closed.message, new RegExp(SIGNAL))
      const text = await readFile(file, 'utf8')
      assert.match(text, /Thread 1 /)
      assert.match(text, row.frames)
    }
  })
}

// The program under test: where it is, its environment, its processes and their end, and the backtraces of the
// cores it or its web processes leave.
import { spawn } from 'node:child_process'
import { mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { run, waitFor } from './common.mjs'

export function buildDir() {
  return process.env.QP_BUILD_DIR ?? new URL('../../../build', import.meta.url).pathname
}
// The test program: the program users run plus the test switches and WebDriver automation.
export function programPath() {
  return join(buildDir(), 'quillpane-test')
}
// The program users run (`make run`, the package).
export function userProgramPath() {
  return join(buildDir(), 'quillpane')
}

// Waits until the process has ended: no process has the id any more, or it is a zombie (its parent may be
// stalled, or be a PID 1 that reaps nothing).
export function processEnded(pid, timeoutMs = 30000) {
  return waitFor(async () => {
    try {
      process.kill(pid, 0)
    } catch {
      return true
    }
    const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '')
    return /^\d+ \(.*\) Z/s.test(stat)
  }, { timeoutMs, what: `process ${pid} to end` })
}

// Every process below `pid`, each before its own children.
export async function descendants(pid) {
  const out = []
  const children = await readFile(`/proc/${pid}/task/${pid}/children`, 'utf8').catch(() => '')
  for (const child of children.split(/\s+/).filter(Boolean).map(Number)) out.push(child, ...(await descendants(child)))
  return out
}

// Whether a spawned child has ended (by its own exit or by a signal).
export const hasEnded = (child) => child.exitCode !== null || child.signalCode !== null

export function stop(child, signal = 'SIGTERM') {
  if (!child || hasEnded(child)) return Promise.resolve()
  return new Promise((ok) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL')
    }, 5000)
    child.once('exit', () => {
      clearTimeout(timer)
      ok()
    })
    child.kill(signal)
  })
}

// Ends these processes at once.
export async function kill(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL')
    } catch {
      // already gone
    }
    await processEnded(pid).catch(() => undefined)
  }
}
export const endTree = async (pid) => kill([pid, ...(await descendants(pid))])

// Raises the core size limit as far as allowed, then runs the program in the shell's place.
const CORES_ON = 'ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"; exec "$0" "$@"'

// The cores found in `dirs`, each moved to test-output/crashes with gdb's backtrace of every thread beside it;
// returns where each is and the start of its crashed thread's backtrace. A core of a program that `expected`
// names is removed unread.
let patternTold = false
export async function backtraces(dirs, expected = () => false) {
  const out = []
  const pattern = (await readFile('/proc/sys/kernel/core_pattern', 'utf8').catch(() => '')).trim()
  if (!/^core(\.%p)?$/.test(pattern) && !patternTold) {
    patternTold = true
    process.stderr.write(`the kernel's core_pattern is "${pattern}": cores go there, and no backtrace of a crash is kept here\n`)
  }
  for (const dir of dirs) {
    for (const name of (await readdir(dir).catch(() => [])).filter((n) => /^core(\.\d+)?$/.test(n))) {
      const core = join(dir, name)
      // "…, execfn: '/usr/lib/…/WebKitWebProcess', …"
      const described = await run('file', ['-b', core]).then((r) => r.stdout, () => '')
      const exe = described.match(/execfn: '([^']+)'/)?.[1] ?? described.match(/from '([^' ]+)/)?.[1]
      if (expected(exe ?? '')) {
        await rm(core, { force: true })
        continue
      }
      const stacks = await run('gdb', ['-batch', '-ex', 'bt', '-ex', 'thread apply all bt', ...(exe ? [exe] : []), core], { timeout: 300000, maxBuffer: 1 << 26 })
        .then((r) => r.stdout, (e) => `${e.stdout ?? ''}\ngdb failed: ${e.message}`)
      const folder = join(process.env.QP_TEST_OUTPUT ?? 'test-output', 'crashes')
      await mkdir(folder, { recursive: true })
      const file = join(folder, `crash-${Date.now()}-${process.pid}-${(exe ?? 'unknown').split('/').pop()}.txt`)
      await writeFile(file, `${described}\n${stacks}`)
      await rm(core, { force: true })
      // The signal's line and the crashed thread's own backtrace, before every thread's.
      const signal = Math.max(stacks.search(/^Program terminated/m), 0)
      const first = stacks.slice(signal, stacks.indexOf('\nThread ', signal) >>> 0).split('\n').slice(0, 40).join('\n')
      out.push(`${exe ?? core} crashed; backtraces in ${file}:\n${first}`)
    }
  }
  return out
}

export class Program {
  constructor(child) {
    this.child = child
    this.stdout = ''
    this.stderr = ''
    child.stdout.on('data', (d) => (this.stdout += d))
    child.stderr.on('data', (d) => (this.stderr += d))
    this.exited = new Promise((ok) => child.on('exit', (code, signal) => ok({ code, signal })))
  }
  // { code, signal }; throws when the program is still running after timeoutMs.
  async waitExit(timeoutMs = 15000) {
    let timer
    const timeout = new Promise((_, fail) => {
      timer = setTimeout(() => fail(new Error(`program still running after ${timeoutMs} ms`)), timeoutMs)
    })
    try {
      return await Promise.race([this.exited, timeout])
    } finally {
      clearTimeout(timer)
    }
  }
  stop(signal = 'SIGTERM') {
    return stop(this.child, signal)
  }
}

// The program's environment in a desktop: its own HOME and data folders, on `screen`, in WebKit's `renderer`.
export function programEnv(home, screen, renderer, extraEnv) {
  return {
    PATH: process.env.PATH,
    LANG: 'C.UTF-8',
    HOME: home,
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: home,
    ...screen,
    NO_AT_BRIDGE: '1',
    ...(renderer === 'fallback' ? { WEBKIT_DISABLE_DMABUF_RENDERER: '1' } : {}),
    ...extraEnv,
  }
}

// The crashes of one desktop's programs, from the cores in the folders they ran in.
export class Crashes {
  constructor(home) {
    this.workDirs = new Set([home])
    this.onPurpose = false
    // A program that the test ended with a signal leaves its web processes without their peer, and they abort:
    // those cores are the test's doing too (one still being written names no program yet).
    this.closing = false
    this.programKilled = false
  }
  // The backtraces of the crashes nobody caused on purpose, as the desktop starts to close.
  async unexpected() {
    this.closing = true
    if (this.onPurpose) return []
    const orphaned = (exe) => this.programKilled && (exe === '' || /\/WebKit(Web|Network)Process$/.test(exe))
    return backtraces(this.workDirs, orphaned).catch(() => [])
  }
  // The cores that come after, of the web processes of a program the close ended: removed unread. They share
  // one name with the cores before them, so reading them would race their writing.
  removeLate() {
    return backtraces(this.workDirs, () => true)
  }
}

// Gives the desktop `t` its start of the program and the program's log; returns the list of the processes it
// started, each ended as the desktop closes.
export function programs(t, crashes, cleanups) {
  const started = []
  cleanups.push(() => Promise.all(started.map((p) => p.stop('SIGKILL'))))

  // Starts the program directly (or `program` given), without automation. It and its web processes may dump
  // a core into their working folder (the kernel's core_pattern here is a plain name).
  t.start = (args = [], { env = {}, cwd = t.home, program = programPath() } = {}) => {
    crashes.workDirs.add(cwd)
    const child = spawn('sh', ['-c', CORES_ON, program, ...args], { cwd, env: { ...t.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] })
    const p = new Program(child)
    started.push(p)
    p.exited.then((how) => {
      if (how.signal && !crashes.closing) crashes.programKilled = true
    })
    return p
  }

  t.logFile = () => join(t.env.XDG_DATA_HOME, 'com.tovrin.quillpane', 'logs', 'Tovrin Quillpane.log')
  t.readLog = () => readFile(t.logFile(), 'utf8').catch(() => '')

  // A test that crashes the program or a web process itself: its cores are no fault.
  t.crashesOnPurpose = () => (crashes.onPurpose = true)
  return started
}

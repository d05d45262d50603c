// Shared helpers of the desktop tests: the real program in its own Xvfb display, with its own D-Bus session
// (when a test wants one), its own HOME and data folders, driven over WebDriver through Debian's
// WebKitWebDriver or watched with xdotool/xwininfo/xprop. Every wait is bounded; close() undoes everything.
//
//   const t = await desktop({ dbus: true })        // Xvfb (+ D-Bus) + fresh HOME
//   const { s, win } = await t.startWithEditors()  // the program with --automation, ready for a test
//   await t.webdriverAttach(pid)                   // a new session on it, after its page crashed
//   await s.execute('return document.title')       // or t.start(args) for the program alone
//   await t.close()
import { spawn, execFile } from 'node:child_process'
import { mkdtemp, readFile, readdir, readlink, rm, mkdir, writeFile } from 'node:fs/promises'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { startCompositor, waylandHelpers } from './wayland.mjs'

// execFile as a promise of { stdout, stderr }, for every test that runs a tool.
export const run = promisify(execFile)
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

export function buildDir() {
  return process.env.QP_BUILD_DIR ?? new URL('../../build', import.meta.url).pathname
}
// The test program: the program users run plus the test switches and WebDriver automation.
export function programPath() {
  return join(buildDir(), 'quillpane-test')
}
// The program users run (`make run`, the package).
export function userProgramPath() {
  return join(buildDir(), 'quillpane')
}

// Polls fn until it returns a truthy value; throws with `what` after timeoutMs.
export async function waitFor(fn, { timeoutMs = 30000, intervalMs = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs
  let last
  while (Date.now() < end) {
    try {
      const value = await fn()
      if (value) return value
    } catch (e) {
      last = e
    }
    await sleep(intervalMs)
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`)
}

// The page's three editors are up, each one on view has drawn its lines, and the page has installed its
// dispatcher of host events.
const EDITORS_AND_DISPATCHER = `const editors = [...document.querySelectorAll('.monaco-editor')]
  return typeof window.__QUILLPANE__?.__deliver === 'function' && editors.length === 3
    && editors.some((ed) => ed.querySelector('.view-line'))
    && editors.every((ed) => ed.getClientRects().length === 0 || ed.querySelector('.view-line'))`

// Waits until the app page shows its editors and takes host events with its own listeners. The page asks for
// them as it builds the workspace (the preview's may come earlier), so they are asked for once the editors
// show; one more call through the channel, which the host takes in order, then comes back after they are
// registered.
async function pageReady(s, timeoutMs) {
  await waitFor(() => s.execute(EDITORS_AND_DISPATCHER), { timeoutMs, what: 'the editors and the page listening to host events' })
  await s.executeAsync(`const done = arguments[arguments.length - 1]
    window.__QUILLPANE__.invoke('plugin:event|listen', { event: 'quillpane:file-open', target: { kind: 'Any' } }).then(done, done)`)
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

// "idle" for a main thread that waits in its event loop, else its innermost calls.
function mainThread(stacks) {
  const block = stacks.split(/^Thread 1 /m)[1]
  if (!block) return 'unknown'
  // "#1  0x… in g_main_context_iteration () at /lib/…/libglib-2.0.so.0"; a frame without a name counts as its library.
  const calls = [...block.matchAll(/^#\d+\s+(?:0x[0-9a-f]+\s+in\s+)?(\S*?)\s*\(.*?\)(?:\s+(?:at|from)\s+(\S+))?/gm)]
    .map((m) => m[1] || (m[2] ?? '?').split('/').pop()).slice(0, 6)
  if (/poll/.test(calls[0] ?? '') && calls.some((c) => /g_main_context_iteration|g_main_loop_run|RunLoop::run/.test(c))) return 'idle'
  return calls.slice(0, 4).join(' < ')
}

// The port a loopback server gets when it asks for `port` (0: any free one), or null when that one is taken.
function listenable(port) {
  return new Promise((ok) => {
    const srv = createServer()
    srv.on('error', () => ok(null))
    srv.listen(port, '127.0.0.1', () => {
      const got = srv.address().port
      srv.close(() => ok(got))
    })
  })
}

// A free port below the system's ephemeral range, for a server that a child binds later. The kernel hands out
// ephemeral ports meanwhile (every connection takes one), so a port from that range could be taken before the
// child binds it; one from below can still be drawn by another test at once, which listensOn tells.
async function serverPort() {
  const range = await readFile('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').catch(() => '32768')
  const below = Math.max(Number(range.trim().split(/\s+/)[0]) || 32768, 12000)
  for (let tries = 0; ; tries++) {
    const port = await listenable(tries > 50 ? 0 : 10000 + Math.floor(Math.random() * (below - 10000)))
    if (port) return port
    if (tries > 60) throw new Error('no free loopback port')
  }
}

// Whether one of `pids` holds the socket that listens on loopback TCP `port`. A child told a port to listen on
// may fail to get it and go on without (the program's inspector does), while another process holds it.
async function listensOn(pids, port) {
  const table = await readFile('/proc/net/tcp', 'utf8').catch(() => '')
  const local = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')}`
  const row = table.split('\n').map((line) => line.trim().split(/\s+/)).find((f) => f[1] === local && f[3] === '0A')
  if (!row) return false
  const socket = `socket:[${row[9]}]`
  for (const pid of pids) {
    for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => [])) {
      if ((await readlink(`/proc/${pid}/fd/${fd}`).catch(() => '')) === socket) return true
    }
  }
  return false
}

// Reads one line a child prints on stdout (for -displayfd / --print-address).
function firstLine(child, what, timeoutMs = 30000) {
  return new Promise((ok, fail) => {
    let text = ''
    const timer = setTimeout(() => fail(new Error(`no ${what} within ${timeoutMs} ms`)), timeoutMs)
    child.stdout.on('data', (d) => {
      text += d
      const nl = text.indexOf('\n')
      if (nl >= 0) {
        clearTimeout(timer)
        ok(text.slice(0, nl).trim())
      }
    })
    child.on('exit', (code) => {
      clearTimeout(timer)
      fail(new Error(`${what}: process ended with ${code}`))
    })
  })
}

// Whether a spawned child has ended (by its own exit or by a signal).
const hasEnded = (child) => child.exitCode !== null || child.signalCode !== null

function stop(child, signal = 'SIGTERM') {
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

// Raises the core size limit as far as allowed, then runs the program in the shell's place.
const CORES_ON = 'ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"; exec "$0" "$@"'

// The cores found in `dirs`, each moved to test-output/crashes with gdb's backtrace of every thread beside it;
// returns where each is and the start of its crashed thread's backtrace. A core of a program that `expected`
// names is removed unread.
let patternTold = false
async function backtraces(dirs, expected = () => false) {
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

// A started program: output so far, and its end.
class Program {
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

// A plain W3C WebDriver client over HTTP, enough for these tests.
class WebDriverSession {
  constructor(base, id, driver) {
    this.base = base
    this.id = id
    this.driver = driver
  }
  async cmd(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(90000),
    }).catch((e) => {
      // An abort is a DOMException, which the test report would print as "{}".
      throw new Error(`WebDriver gave no answer to ${method} ${path || '/'}: ${e.message}`)
    })
    const json = await res.json()
    if (!res.ok) throw new Error(`${json.value?.error}: ${json.value?.message}`)
    return json.value
  }
  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args })
  }
  // The script gets its callback as the last argument.
  executeAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args })
  }
  // Calls the page's shell global and returns { ok, value } or { ok: false, error }.
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__QUILLPANE__.invoke(arguments[0], arguments[1]).then((value) => done({ ok: true, value }),
         (error) => done({ ok: false, error }))`,
      [cmd, args],
    )
  }
  async find(css) {
    const el = await this.cmd('POST', '/element', { using: 'css selector', value: css })
    return Object.values(el)[0]
  }
  click(elementId) {
    return this.cmd('POST', `/element/${elementId}/click`, {})
  }
  title() {
    return this.cmd('GET', '/title')
  }
  url() {
    return this.cmd('GET', '/url')
  }
  async delete() {
    try {
      await this.cmd('DELETE', '')
    } catch {
      // the program may already be gone
    }
  }
}

// One test's private desktop: Xvfb, optional D-Bus session, fresh HOME.
// `whiteRoot`: Xvfb's root window white instead of black (the benchmarks tell the dark page from it).
// `backend: 'wayland'`: a headless sway in place of Xvfb, and the program on it with GDK's Wayland backend;
// `outputScale` there: the scale of sway's output (a layout of 1920×1080 logical pixels at any scale).
// `renderer`: 'default', WebKit's own choice as users get it, or 'fallback', the one users with broken GPU
// drivers ask for (WEBKIT_DISABLE_DMABUF_RENDERER).
export const RENDERERS = ['default', 'fallback']
export async function desktop({ dbus = false, env: extraEnv = {}, whiteRoot = false, backend = 'x11', renderer = 'default', outputScale } = {}) {
  if (!RENDERERS.includes(renderer)) throw new Error(`no renderer "${renderer}"`)
  if (outputScale !== undefined && backend !== 'wayland') throw new Error('an output scale is a Wayland desktop\'s')
  const cleanups = []
  const t = { backend }
  const home = await mkdtemp(join(tmpdir(), 'qp-desktop-'))
  cleanups.push(() => rm(home, { recursive: true, force: true }))
  // The crashes nobody caused on purpose.
  const crashed = []
  const workDirs = new Set([home])
  let onPurpose = false
  // A program that the test ended with a signal leaves its web processes without their peer, and they abort:
  // those cores are the test's doing too (one still being written names no program yet).
  let closing = false
  let programKilled = false
  const orphaned = (exe) => programKilled && (exe === '' || /\/WebKit(Web|Network)Process$/.test(exe))
  // The cores are read as close() starts, before it ends anything (see there); the ones that come after, of the web
  // processes of a program it ended, are removed unread before the folders go. They share one name with the
  // cores before them, so reading them would race their writing.
  cleanups.push(() => backtraces(workDirs, () => true))
  await mkdir(join(home, '.local', 'share'), { recursive: true })
  t.home = home

  let screen
  try {
    if (backend === 'wayland') screen = await startCompositor(cleanups, { outputScale })
    else {
      const xvfbArgs = ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset', ...(whiteRoot ? ['-wr'] : [])]
      const xvfb = spawn('Xvfb', xvfbArgs, {
        stdio: ['ignore', 'pipe', 'ignore'],
      })
      cleanups.push(() => stop(xvfb))
      t.display = `:${await firstLine(xvfb, 'Xvfb display')}`
      screen = { DISPLAY: t.display }
    }
  } catch (e) {
    for (const c of cleanups.reverse()) await c().catch(() => undefined)
    throw e
  }

  t.env = {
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
  if (dbus) {
    const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
      stdio: ['ignore', 'pipe', 'ignore'],
      env: t.env,
    })
    cleanups.push(() => stop(daemon))
    t.env.DBUS_SESSION_BUS_ADDRESS = await firstLine(daemon, 'D-Bus address')
  }
  const programs = []
  cleanups.push(() => Promise.all(programs.map((p) => p.stop('SIGKILL'))))

  // Starts the program directly (or `program` given), without automation. It and its web processes may dump
  // a core into their working folder (the kernel's core_pattern here is a plain name).
  t.start = (args = [], { env = {}, cwd = home, program = programPath() } = {}) => {
    workDirs.add(cwd)
    const child = spawn('sh', ['-c', CORES_ON, program, ...args], { cwd, env: { ...t.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] })
    const p = new Program(child)
    programs.push(p)
    p.exited.then((how) => {
      if (how.signal && !closing) programKilled = true
    })
    return p
  }

  // Starts the program with --automation and WebKitWebDriver on its inspector, and drives its main view.
  // Now and then the driver never answers a new session's first commands although the program is up and has
  // drawn its page: such a start is written down (test-output/stalls) and tried once more. A program that has
  // drawn nothing fails the test at once.
  t.webdriver = async (options = {}) => {
    for (let attempt = 1; ; attempt++) {
      const launch = await launchDriver(options)
      const stall = await launch.ready().then(() => null, (e) => e)
      if (!stall) return (t.session = launch.session)
      const drawn = await windowDrawn().catch(() => false)
      const report = await stallReport(launch, stall, drawn)
      await launch.end(false)  // a stalled driver would not answer the delete either
      await launch.driver.stop('SIGKILL')
      if (attempt > 1 || !drawn) throw new Error(`${stall.message} (${report})`)
      process.stderr.write(`WebDriver stalled on a drawn program (${report}); starting it again\n`)
    }
  }

  // The program driven over WebDriver once it is ready for a test: its editors drawn, its page listening to
  // host events, its window up. One bound for all of it: a machine under load can take minutes to start the
  // web views and the editors.
  t.startWithEditors = async (options = {}) => {
    const s = await t.webdriver(options)
    const end = Date.now() + 180000
    const left = () => Math.max(end - Date.now(), 1)
    await pageReady(s, left())
    const win = await t.findWindow('Tovrin Quillpane.*', left())
    return { s, win }
  }

  // A program that runs and holds its inspector port, given it by this harness. A driver that starts the program
  // itself hands it a port it took from the kernel and let go, then connects to whatever listens there: two tests'
  // drivers that drew one port would both drive one program, and neither would know.
  // `inspectorPort`: the port to try first.
  async function startInspected(args, env, program, inspectorPort) {
    for (let attempt = 1; ; attempt++) {
      const inspector = attempt === 1 && inspectorPort ? inspectorPort : await serverPort()
      const p = t.start(['--automation', ...args], { env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` }, program })
      const state = await waitFor(async () => {
        if (hasEnded(p.child)) return 'ended'
        if (p.stderr.includes('Failed to start remote inspector server')) return 'taken'
        return (await listensOn([p.child.pid, ...(await descendants(p.child.pid))], inspector)) && 'held'
      }, { timeoutMs: 90000, what: `the program to listen for its driver on port ${inspector}` })
      if (state === 'held') return { p, inspector }
      if (state === 'ended') throw new Error(`the program ended before a driver could drive it (${JSON.stringify(await p.exited)}): ${p.stderr}`)
      await endTree(p.child.pid)
      if (attempt >= 5) throw new Error(`no inspector port the program could listen on, tried ${attempt}: ${p.stderr}`)
    }
  }

  // WebKitWebDriver for the program's inspector at `target`, once it is seen to hold its own port.
  async function startDriver(target) {
    for (let attempt = 1; ; attempt++) {
      const port = await serverPort()
      const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', `--target=${target}`], {
        env: t.env,
        stdio: ['ignore', 'pipe', 'pipe'],
      })
      const dp = new Program(driver)
      programs.push(dp)
      const state = await waitFor(async () => {
        if (hasEnded(driver)) return 'ended'
        return (await listensOn([driver.pid], port)) && 'held'
      }, { what: `WebKitWebDriver to listen on port ${port}` })
      if (state === 'held') return { dp, base: `http://127.0.0.1:${port}` }
      await dp.stop('SIGKILL')
      if (attempt >= 5) throw new Error(`WebKitWebDriver found no port to listen on, tried ${attempt}: ${dp.stderr}`)
    }
  }

  // Ends these processes at once.
  async function kill(pids) {
    for (const pid of pids) {
      try {
        process.kill(pid, 'SIGKILL')
      } catch {
        // already gone
      }
      await processEnded(pid).catch(() => undefined)
    }
  }
  const endTree = async (pid) => kill([pid, ...(await descendants(pid))])

  async function launchDriver({ args = [], env = {}, program = programPath(), inspectorPort }) {
    const { p, inspector } = await startInspected(args, env, program, inspectorPort)
    let started
    try {
      started = await startDriver(`127.0.0.1:${inspector}`)
    } catch (e) {
      await endTree(p.child.pid)
      throw e
    }
    const { dp, base } = started
    let session
    // The program, its web processes and whatever the driver started: ended even when the session cannot be
    // deleted, and before a start again (a program left on the bus would take the next start's files).
    const pids = async () => [p.child.pid, ...(await descendants(p.child.pid)), ...(await descendants(dp.child.pid))]
    const end = async (orderly = true) => {
      const all = await pids()
      if (orderly) await session?.delete()
      await kill(all)
    }
    cleanups.push(() => end())
    // A program that ends before its session is up fails the start at once, saying how it ended.
    const ended = p.exited.then(async (how) => {
      const crash = how.signal ? (await backtraces(workDirs)).map((c) => `\n${c}`).join('') : ''
      throw new Error(`the program ended (${JSON.stringify(how)}) before its session was up; its output:\n${p.stdout.slice(-2000)}${p.stderr.slice(-4000)}${crash}`)
    })
    const ready = async () => {
      const res = await Promise.race([ended, fetch(`${base}/session`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ capabilities: { alwaysMatch: {} } }),
        signal: AbortSignal.timeout(90000),
      }).catch((e) => {
        throw new Error(`no answer to the new session: ${e.message}`)
      })])
      const json = await res.json()
      if (!json.value?.sessionId) throw new Error(`no WebDriver session: ${JSON.stringify(json)}\n${dp.stderr}`)
      session = new WebDriverSession(base, json.value.sessionId, dp)
      // The first command waits for the page's load, which a started program finishes within seconds.
      await Promise.race([ended, session.execute('return document.readyState').catch((e) => {
        throw new Error(`no answer to the session's first command: ${e.message}`)
      })])
    }
    return { driver: dp, program: p, pids, ready: () => ready(), get session() { return session }, end }
  }

  // Whether the program's window shows more than a plain fill: the page has been drawn.
  async function windowDrawn() {
    if (t.backend === 'wayland') {
      const shot = join(home, 'drawn.png')
      await t.shoot(shot, await t.findWindow('^Tovrin Quillpane', 1000))
      return Number((await run('identify', ['-format', '%k', shot], { timeout: 60000 })).stdout.trim()) > 64
    }
    const win = (await x('xdotool', ['search', '--onlyvisible', '--name', '^Tovrin Quillpane'])).trim().split('\n')[0]
    if (!win) return false
    const colours = await run('sh', ['-c', `import -window ${win} miff:- | identify -format %k -`], { env: t.env, timeout: 60000 })
    return Number(colours.stdout.trim()) > 64
  }

  // Stacks of the driver's processes and the driver's own output, for the stall's file; returns where it is.
  async function stallReport(launch, stall, drawn) {
    const dir = join(process.env.QP_TEST_OUTPUT ?? 'test-output', 'stalls')
    const file = join(dir, `stall-${Date.now()}-${process.pid}.txt`)
    const seen = []
    const program = launch.program
    const status = hasEnded(program.child)
      ? `ended (${JSON.stringify({ code: program.child.exitCode, signal: program.child.signalCode })})` : 'running'
    let text = `\nThe program: ${status}; its output:\n${program.stdout}\n${program.stderr}\n` +
      `\nWebKitWebDriver output:\n${launch.driver.stdout}\n${launch.driver.stderr}\n`
    for (const pid of await launch.pids()) {
      const cmdline = (await readFile(`/proc/${pid}/cmdline`, 'utf8').catch(() => '')).replaceAll('\0', ' ')
      const stacks = await run('gdb', ['-p', String(pid), '-batch', '-ex', 'thread apply all bt 30'], { timeout: 120000, maxBuffer: 1 << 26 })
        .then((r) => r.stdout, (e) => `no stacks: ${e.message}`)
      text += `\n===== ${pid} ${cmdline}\n${stacks}`
      if (cmdline) seen.push(`${cmdline.split(' ')[0].split('/').pop()} ${mainThread(stacks)}`)
    }
    await mkdir(dir, { recursive: true })
    const summary = `window drawn: ${drawn}; the program ${status}; main threads: ${seen.join(', ') || 'none'}`
    await writeFile(file, `${stall.message}\n${summary}\n${text}`)
    return `${summary}; stacks in ${file}`
  }

  // A new WebDriver session on a program that runs already, through the inspector server its driver gave it: a
  // session ends when the page it drives crashes, the program goes on. A session asked for while the program has
  // not yet seen the page's process end may never be answered: callers wait for that first. One that gets no
  // answer within `timeoutMs` is asked for once more, from a new driver.
  let attached
  t.webdriverAttach = async (pid, { timeoutMs = 60000 } = {}) => {
    const environ = await readFile(`/proc/${pid}/environ`, 'utf8')
    const target = environ.split('\0').find((v) => v.startsWith('WEBKIT_INSPECTOR_SERVER='))?.slice('WEBKIT_INSPECTOR_SERVER='.length)
    if (!target) throw new Error(`program ${pid} was started by no driver`)
    const what = `a new WebDriver session on program ${pid} through its inspector server ${target}`
    for (let attempt = 1; ; attempt++) {
      await attached?.stop('SIGKILL')
      const { dp, base } = await startDriver(target)
      attached = dp
      const json = await fetch(`${base}/session`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ capabilities: { alwaysMatch: {} } }),
        signal: AbortSignal.timeout(timeoutMs),
      }).then((res) => res.json(), (e) => ({ unanswered: `${e.message}` }))
      if (json.value?.sessionId) return new WebDriverSession(base, json.value.sessionId, dp)
      if (!json.unanswered) throw new Error(`no ${what}: ${JSON.stringify(json)}\n${dp.stderr}`)
      if (attempt > 1) throw new Error(`no answer to ${what} within ${timeoutMs} ms, asked twice (${json.unanswered})\n${dp.stderr}`)
      process.stderr.write(`no answer to ${what} within ${timeoutMs} ms; asking again\n`)
    }
  }

  // The web process that runs the page a session drives, among the program's: the test program's web extension
  // tells each page the id of its own process (tests/program/web_process_extension.cpp).
  t.pageProcess = async (s, pid) => {
    const page = await s.execute('return window.__quillpaneTestWebProcess ?? null')
    if (!page) throw new Error('the page does not know its web process: the test program loaded no web extension')
    const exe = (await readFile(`/proc/${page}/cmdline`, 'utf8').catch(() => '')).split('\0')[0]
    if (!(await descendants(pid)).includes(page) || !exe.endsWith('/WebKitWebProcess'))
      throw new Error(`the page says its web process is ${page}, which is no web process of program ${pid}`)
    return page
  }

  t.logFile = () => join(t.env.XDG_DATA_HOME, 'com.tovrin.quillpane', 'logs', 'Tovrin Quillpane.log')
  t.readLog = () => readFile(t.logFile(), 'utf8').catch(() => '')

  // X11 helpers on this display.
  const x = (cmd, args) => run(cmd, args, { env: t.env, timeout: 60000 }).then((r) => r.stdout)
  t.x = x
  // The first visible window whose title matches the regular expression `name`.
  t.findWindow = (name, timeoutMs = 30000) =>
    waitFor(
      async () => (await x('xdotool', ['search', '--onlyvisible', '--name', name])).trim().split('\n')[0],
      { timeoutMs, what: `window "${name}"` },
    )
  t.windowPid = async (win) => Number((await x('xdotool', ['getwindowpid', win])).trim())
  t.key = (win, keys) => x('xdotool', ['key', '--window', win, '--clearmodifiers', keys])
  t.windowInfo = async (win) => {
    const out = await x('xwininfo', ['-id', win])
    const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1])
    return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') }
  }
  t.normalHints = async (win) => {
    const out = await x('xprop', ['-id', win, 'WM_NORMAL_HINTS'])
    const min = out.match(/program specified minimum size: (\d+) by (\d+)/)
    const max = out.match(/program specified maximum size: (\d+) by (\d+)/)
    return { min: min && [Number(min[1]), Number(min[2])], max: max && [Number(max[1]), Number(max[2])] }
  }
  t.screenSize = async () => {
    const out = await x('xdotool', ['getdisplaygeometry'])
    const [w, h] = out.trim().split(/\s+/).map(Number)
    return { width: w, height: h }
  }
  // What a window manager does for the close button: a WM_DELETE_WINDOW client message.
  t.requestClose = (win) => run('python3', ['-c', WM_DELETE, win], { env: t.env, timeout: 60000 })

  if (backend === 'wayland') waylandHelpers(t)

  // A test that crashes the program or a web process itself: its cores are no fault.
  t.crashesOnPurpose = () => (onPurpose = true)

  // Ends everything; fails with the backtraces of any crash the test did not cause.
  t.close = async () => {
    closing = true
    if (!onPurpose) crashed.push(...(await backtraces(workDirs, orphaned).catch(() => [])))
    for (const c of cleanups.reverse()) {
      try {
        await c()
      } catch {
        // keep cleaning up
      }
    }
    if (crashed.length) throw new Error(`a process of the program crashed:\n${crashed.join('\n')}`)
  }
  return t
}

const WM_DELETE = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class Ev(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('l', ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [('c', Ev), ('pad', ctypes.c_long * 24)]
d = x.XOpenDisplay(None)
w = int(sys.argv[1])
e = XEvent()
e.c.type = 33  # ClientMessage
e.c.window = w
e.c.message_type = x.XInternAtom(d, b'WM_PROTOCOLS', 0)
e.c.format = 32
e.c.l[0] = x.XInternAtom(d, b'WM_DELETE_WINDOW', 0)
e.c.l[1] = 0
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XSendEvent(d, w, 0, 0, ctypes.byref(e))
# A round trip before exit: a server that is behind drops the requests of a client that has already gone.
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSync(d, 0)
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
x.XCloseDisplay(d)
`

// The driver of a desktop's program: WebKitWebDriver on the program's inspector server, its W3C WebDriver
// sessions, and the start tried once more when a driver stalls.
import { spawn } from 'node:child_process'
import { mkdir, readdir, readFile, readlink, writeFile } from 'node:fs/promises'
import { createServer } from 'node:net'
import { join } from 'node:path'
import { run, waitFor } from './common.mjs'
import { backtraces, descendants, endTree, hasEnded, kill, Program, programPath } from './program.mjs'
import { windowDrawn } from './x11.mjs'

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

// Gives the desktop `t` its driven starts of the program. `processes` gets the driver's, `cleanups`
// the end of each start, `crashes` the folders of a program that ends before its session is up.
export function driverHelpers(t, { processes, cleanups, crashes }) {
  // Starts the program with --automation and WebKitWebDriver on its inspector, and drives its main view.
  // Now and then the driver never answers a new session's first commands although the program is up and has
  // drawn its page: such a start is written down (test-output/stalls) and tried once more. A program that has
  // drawn nothing fails the test at once.
  t.webdriver = async (options = {}) => {
    for (let attempt = 1; ; attempt++) {
      const launch = await launchDriver(options)
      const stall = await launch.ready().then(() => null, (e) => e)
      if (!stall) return (t.session = launch.session)
      const drawn = await windowDrawn(t).catch(() => false)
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
      processes.push(dp)
      const state = await waitFor(async () => {
        if (hasEnded(driver)) return 'ended'
        return (await listensOn([driver.pid], port)) && 'held'
      }, { what: `WebKitWebDriver to listen on port ${port}` })
      if (state === 'held') return { dp, base: `http://127.0.0.1:${port}` }
      await dp.stop('SIGKILL')
      if (attempt >= 5) throw new Error(`WebKitWebDriver found no port to listen on, tried ${attempt}: ${dp.stderr}`)
    }
  }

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
      const crash = how.signal ? (await backtraces(crashes.workDirs)).map((c) => `\n${c}`).join('') : ''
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
}

// Shared parts of the node benchmarks: the real program and the browser edition opened side by side, real keys
// through the X server, and the figures' summaries. Benchmarks print; they never fail.
import { spawn } from 'node:child_process'
import { existsSync } from 'node:fs'
import { cpus, loadavg } from 'node:os'
import { createInterface } from 'node:readline'

export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

// Polls check until it returns something truthy; a benchmark's round fails after timeoutMs, never hangs.
export async function until(check, what, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs
  while (Date.now() < end) {
    const value = await check().catch(() => null)
    if (value) return value
    await sleep(50)
  }
  throw new Error(`timed out waiting for ${what}`)
}

// Opens one contender, or says why it is not measured.
export async function attempt(name, open) {
  try {
    return await open()
  } catch (e) {
    console.log(`  ${name}: not measured (${e.message})`)
    return null
  }
}

export function median(values) {
  const sorted = values.filter((v) => typeof v === 'number' && Number.isFinite(v)).sort((a, b) => a - b)
  if (sorted.length === 0) return null
  const mid = sorted.length >> 1
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}

export const ms = (v) => (v === null || v === undefined ? 'n/a' : `${Math.round(v)} ms`)
export const ratio = (a, b) => (a === null || b === null || !b ? 'n/a' : (a / b).toFixed(2))

export function loadLine() {
  const [one, five, fifteen] = loadavg()
  return `load average ${one.toFixed(1)} ${five.toFixed(1)} ${fifteen.toFixed(1)}, ${cpus().length} CPUs`
}

// "median 12 ms (min 8, max 30, 20 samples)"
export function spread(values) {
  const v = values.filter((x) => typeof x === 'number' && Number.isFinite(x))
  if (v.length === 0) return 'no samples'
  return `median ${ms(median(v))} (min ${Math.round(Math.min(...v))}, max ${Math.round(Math.max(...v))}, ${v.length} samples)`
}

// The desktop program (its test build, driven over WebDriver, or `program`) in an Xvfb of its own with a white
// root window.
export async function openProgram({ program } = {}) {
  const { desktop, programPath, run } = await import('../tests/desktop/harness.mjs')
  program ??= programPath()
  if (!existsSync(program)) throw new Error(`not built (${program})`)
  const d = await desktop({ whiteRoot: true })
  try {
    const { s, win } = await d.startWithEditors({ program })
    let sender = null
    return {
      d,
      s,
      // Runs a function of the page's with arguments and returns its result.
      call: (f, ...args) => s.execute(`return (${f.toString()})(...arguments)`, args),
      // Real keys into the program's window, which takes the X input focus.
      async keys() {
        await run('xdotool', ['windowfocus', '--sync', win], { env: d.env, timeout: 30000 })
        sender = realKeys(d.env)
        return sender
      },
      close: () => {
        sender?.close()
        return d.close()
      },
    }
  } catch (e) {
    await d.close()
    throw e
  }
}

// The browser edition in Debian's Chromium, served from loopback (nothing leaves the machine), with its console
// open and `instrument` run in the page.
export async function openBrowser(instrument) {
  const { serve, launch } = await import('../tests/browser/harness.mjs')
  const { waitForEditors, openConsole } = await import('../tests/browser/workspace-helpers.mjs')
  const server = await serve()
  const browser = await launch()
  try {
    await browser.context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort())
    await browser.page.goto(server.url)
    await waitForEditors(browser.page)
    await openConsole(browser.page)
    await browser.page.evaluate(instrument)
    return {
      page: browser.page,
      close: async () => {
        await browser.close()
        await server.close()
      },
    }
  } catch (e) {
    await browser.close()
    await server.close()
    throw e
  }
}

// Real key presses through the X server's XTEST extension (what xdotool uses), from one process kept open, so
// that starting a process per key does not count. press() resolves with the wall-clock time the press was sent.
const KEYS = `
import ctypes, sys, time
x = ctypes.cdll.LoadLibrary('libX11.so.6')
xt = ctypes.cdll.LoadLibrary('libXtst.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x.XOpenDisplay(None)
for line in sys.stdin:
    code = x.XKeysymToKeycode(d, x.XStringToKeysym(line.strip().encode()))
    sent = time.time() * 1000
    xt.XTestFakeKeyEvent(d, code, 1, 0)
    x.XFlush(d)
    xt.XTestFakeKeyEvent(d, code, 0, 0)
    x.XFlush(d)
    print(f"{sent:.1f}", flush=True)
`

function realKeys(env) {
  const child = spawn('python3', ['-c', KEYS], { env, stdio: ['pipe', 'pipe', 'ignore'] })
  const lines = createInterface({ input: child.stdout })
  const waiting = []
  lines.on('line', (line) => waiting.shift()?.(Number(line)))
  return {
    press(keysym) {
      return new Promise((ok, fail) => {
        const timer = setTimeout(() => fail(new Error('the key sender did not answer')), 10000)
        waiting.push((t) => {
          clearTimeout(timer)
          ok(t)
        })
        child.stdin.write(`${keysym}\n`)
      })
    },
    close() {
      child.stdin.end()
      child.kill()
    },
  }
}

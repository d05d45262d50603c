// The display a desktop's program runs on: its own Xvfb, or a headless sway (wayland.mjs), and the D-Bus
// session a test may want beside it.
import { spawn } from 'node:child_process'
import { startCompositor } from '../wayland.mjs'
import { stop } from './program.mjs'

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

// Starts the display; returns the program's environment for it. `cleanups` gets its end.
// `whiteRoot`: Xvfb's root window white instead of black (the benchmarks tell the dark page from it).
export async function startDisplay({ backend, whiteRoot, outputScale }, cleanups) {
  if (backend === 'wayland') return startCompositor(cleanups, { outputScale })
  const xvfbArgs = ['-displayfd', '1', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp', '-noreset', ...(whiteRoot ? ['-wr'] : [])]
  const xvfb = spawn('Xvfb', xvfbArgs, {
    stdio: ['ignore', 'pipe', 'ignore'],
  })
  cleanups.push(() => stop(xvfb))
  return { DISPLAY: `:${await firstLine(xvfb, 'Xvfb display')}` }
}

// A D-Bus session for `env`; returns its address.
export async function startSessionBus(env, cleanups) {
  const daemon = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
    env,
  })
  cleanups.push(() => stop(daemon))
  return firstLine(daemon, 'D-Bus address')
}

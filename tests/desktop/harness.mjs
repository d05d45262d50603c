// Shared helpers of the desktop tests: the real program in its own Xvfb display, with its own D-Bus session
// (when a test wants one), its own HOME and data folders, driven over WebDriver through Debian's
// WebKitWebDriver or watched with xdotool/xwininfo/xprop. Every wait is bounded; close() undoes everything.
// The one import of the tests; its parts are in harness/: display, program, driver, x11.
//
//   await withDesktop({ dbus: true }, async (t) => {  // Xvfb (+ D-Bus) + fresh HOME, closed after the body
//     const { s, win } = await t.startWithEditors()    // the program with --automation, ready for a test
//     await t.webdriverAttach(pid)                     // a new session on it, after its page crashed
//     await s.execute('return document.title')         // or t.start(args) for the program alone
//   })
// desktop(options) alone gives one that its caller closes with t.close().
import { mkdir, mkdtemp, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { startDisplay, startSessionBus } from './harness/display.mjs'
import { driverHelpers } from './harness/driver.mjs'
import { Crashes, programEnv, programs } from './harness/program.mjs'
import { x11Helpers } from './harness/x11.mjs'
import { waylandHelpers } from './wayland.mjs'

export { run, waitFor } from './harness/common.mjs'
export { buildDir, descendants, processEnded, programPath, userProgramPath } from './harness/program.mjs'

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
  const crashes = new Crashes(home)
  // The cores are read as close() starts, before it ends anything (see there); the ones that come after go
  // before the folders.
  cleanups.push(() => crashes.removeLate())
  await mkdir(join(home, '.local', 'share'), { recursive: true })
  t.home = home

  let screen
  try {
    screen = await startDisplay({ backend, whiteRoot, outputScale }, cleanups)
  } catch (e) {
    for (const c of cleanups.reverse()) await c().catch(() => undefined)
    throw e
  }
  if (backend !== 'wayland') t.display = screen.DISPLAY

  t.env = programEnv(home, screen, renderer, extraEnv)
  if (dbus) t.env.DBUS_SESSION_BUS_ADDRESS = await startSessionBus(t.env, cleanups)
  const processes = programs(t, crashes, cleanups)
  driverHelpers(t, { processes, cleanups, crashes })
  x11Helpers(t)
  if (backend === 'wayland') waylandHelpers(t)

  // Ends everything; fails with the backtraces of any crash the test did not cause.
  t.close = async () => {
    const crashed = await crashes.unexpected()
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

// The desktop of a test: `body` gets one of its own (desktop's options), closed after it whether it passed or
// not. The close reads the cores first; a crash it finds fails the test in the body's place, as its likely cause.
export async function withDesktop(options, body) {
  const t = await desktop(options)
  try {
    return await body(t)
  } finally {
    await t.close()
  }
}

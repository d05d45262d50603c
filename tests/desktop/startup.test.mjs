// The real program under Xvfb: its window, its page from the embedded assets, its log, its exit codes,
// its storage across runs, and who may use the command channel.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { copyFile, mkdtemp, mkdir, readFile, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { processEnded, programPath, waitFor, withDesktop } from './harness.mjs'

const RECORD = /\[app_lib::platform::linux\]\[info\] Linux platform init — session=(.*), desktop=(.*)$/m
const HINT = 'Wayland session: if WebKit shows a blank window, launch with GDK_BACKEND=x11 WEBKIT_DISABLE_DMABUF_RENDERER=1'

// The page has booted: the theme attribute is set and the root component rendered something.
async function pageBooted(session) {
  return waitFor(
    () =>
      session.execute(`return document.documentElement.getAttribute('data-ui-theme') &&
        document.getElementById('root')?.childElementCount > 0 ? document.documentElement.getAttribute('data-ui-theme') : null`),
    { timeoutMs: 120000, what: 'the page to boot' },
  )
}

test('the window opens at its size, centred, with its minimum size, showing the embedded page', async () => {
  await withDesktop({}, async (t) => {
    const { s: session, win } = await t.startWithEditors()
    assert.match(await pageBooted(session), /^(dark|light|hc)$/)
    assert.equal(await session.url(), 'quillpane://app/index.html')
    const info = await waitFor(async () => {
      const i = await t.windowInfo(win)
      return i.width === 1400 ? i : null
    }, { what: 'the window at its size' })
    assert.equal(info.height, 900)
    const screen = await t.screenSize()
    assert.equal(info.x, (screen.width - 1400) / 2)
    assert.equal(info.y, (screen.height - 900) / 2)
    const hints = await t.normalHints(win)
    assert.deepEqual(hints.min, [800, 500])
    assert.equal(hints.max, null)
    const log = await waitFor(async () => RECORD.test(await t.readLog()) && t.readLog(), { what: 'the session record' })
    assert.deepEqual(log.match(RECORD).slice(1), ['unknown', 'unknown'])
  })
})

test('the session step logs the session kind and hints only for Wayland', async () => {
  const cases = [
    { session: 'Wayland', desktop: 'GNOME', hint: true },
    { session: 'x11', desktop: 'ubuntu:GNOME', hint: false },
    { session: '', desktop: 'KDE', hint: false },
  ]
  for (const c of cases) {
    await withDesktop({}, async (t) => {
      const p = t.start([], { env: { XDG_SESSION_TYPE: c.session, XDG_CURRENT_DESKTOP: c.desktop } })
      const log = await waitFor(async () => RECORD.test(await t.readLog()) && t.readLog(), { what: 'the session record' })
      await t.findWindow('Tovrin Quillpane')
      await p.stop()
      assert.deepEqual(log.match(RECORD).slice(1), [c.session, c.desktop], c.session)
      assert.equal((await t.readLog()).includes(HINT), c.hint, c.session)
      assert.equal(p.stdout.includes('Linux platform init — session='), true, 'the record goes to stdout too')
    })
  }
})

test('a copy of the program far from the source tree shows the same page', async (ctx) => {
  const far = await mkdtemp(join(tmpdir(), 'qp-copy-'))
  ctx.after(() => rm(far, { recursive: true, force: true }))
  await withDesktop({}, async (t) => {
    await mkdir(join(far, 'bin'))
    await mkdir(join(far, 'empty'))
    const copy = join(far, 'bin', 'quillpane')
    await copyFile(programPath(), copy)
    const { s: session } = await t.startWithEditors({ program: copy })
    assert.match(await pageBooted(session), /^(dark|light|hc)$/)
    assert.equal(await session.title() !== '', true)
  })
})

test('a failing context build ends the program with 101 and one line before any window exists', async () => {
  await withDesktop({}, async (t) => {
    const p = t.start([], { env: { QP_TEST_FAIL_CONTEXT: '1' } })
    const { code } = await p.waitExit(20000)
    assert.equal(code, 101)
    const lines = p.stderr.trim().split('\n')
    assert.equal(lines.at(-1), 'the generated application context failed during its creation')
    assert.equal(p.stdout.includes('Linux platform init'), false)
  })
})

test('local storage written by the page survives an orderly quit and a new start', async () => {
  await withDesktop({}, async (t) => {
    const { s: first, win } = await t.startWithEditors()
    const stamp = `kept-${Date.now()}`
    await first.execute(`localStorage.setItem('qp-desktop-test', arguments[0]); return true`, [stamp])
    const pid = await t.windowPid(win)
    process.kill(pid, 'SIGTERM')
    await processEnded(pid, 20000)
    await first.delete()

    const { s: second } = await t.startWithEditors()
    assert.equal(await second.execute(`return localStorage.getItem('qp-desktop-test')`), stamp)
  })
})

// Two tests' programs at once: one told to listen for its driver where the other's already does must be driven
// itself, never through the other's port.
test('a session drives the program started for it, even where another program holds the port it was to listen on', async () => {
  await withDesktop({}, (a) => withDesktop({}, async (b) => {
    const { s: first, win: firstWin } = await a.startWithEditors()
    const firstPid = await a.windowPid(firstWin)
    const environ = await readFile(`/proc/${firstPid}/environ`, 'utf8')
    const held = Number(environ.match(/WEBKIT_INSPECTOR_SERVER=127\.0\.0\.1:(\d+)/)[1])
    const second = await b.webdriver({ inspectorPort: held })
    const pid = await b.windowPid(await b.findWindow('Tovrin Quillpane.*'))
    assert.notEqual(pid, firstPid)
    // Each page is one of its own program's web processes.
    await b.pageProcess(second, pid)
    await a.pageProcess(first, firstPid)
  }))
})

test('the command channel answers the app page and nothing else', async () => {
  await withDesktop({}, async (t) => {
    const { s } = await t.startWithEditors()
    assert.deepEqual(await s.invoke('nope'), { ok: false, error: 'Command nope not found' })
    assert.deepEqual(await s.invoke('plugin:clipboard-manager|write_text', { text: 'x' }), {
      ok: false,
      error: 'Command plugin:clipboard-manager|write_text not allowed by ACL',
    })
    const listen = await s.invoke('plugin:event|listen', { event: 'quillpane:file-open', target: { kind: 'Any' } })
    assert.equal(listen.ok, true)
    assert.equal(typeof listen.value, 'number')
    // The page world sees the shell global but not the message handler behind it.
    assert.deepEqual(
      await s.execute(`return [window.__QUILLPANE__.desktop, typeof window.webkit?.messageHandlers?.quillpane]`),
      [true, 'undefined'],
    )

    // The app page has no frames: one it makes loads no document (not even of its own origin), so it gets
    // neither the global nor the handler; and the preview's origin is not served to the app's view at all.
    const child = await s.executeAsync(`const done = arguments[0];
      const own = document.createElement('iframe');
      own.srcdoc = '<p>child</p>';
      const app = document.createElement('iframe');
      app.src = 'quillpane://app/index.html';
      const preview = document.createElement('iframe');
      preview.src = 'quillpane-preview://frame/';
      document.body.append(own, app, preview);
      setTimeout(() => done([own, app, preview].map((f) => {
        try { return [f.contentWindow.location.href, typeof f.contentWindow.__QUILLPANE__, typeof f.contentWindow.webkit?.messageHandlers?.quillpane, f.contentDocument?.body?.textContent ?? ''] }
        catch (e) { return 'opaque' }
      })), 3000);`)
    for (const frame of child) {
      if (frame === 'opaque') continue
      const [href, shell, handler, text] = frame
      assert.equal(shell, 'undefined', href)
      assert.equal(handler, 'undefined', href)
      assert.equal(text, '', href)
    }
  })
})

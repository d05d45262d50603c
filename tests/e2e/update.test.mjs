// The whole update path in the real program: the installed .deb finds a newer signed .deb through Help ›
// Check for Updates…, installs it with the system's package tool and restarts into it. First the same
// release with a failing postinst is offered: the program says what dpkg left and does not restart.
// Run by tools/e2e-update.sh, which builds both test packages (the test program in the release package's
// place); needs root.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdtemp, readFile, readlink, rm } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { basename, join } from 'node:path'
import { desktop, waitFor } from '../desktop/harness.mjs'
import { feedPaths, updateFeed } from '../desktop/update-feed.mjs'

const current = process.env.QP_UPDATE_E2E_CURRENT
const next = process.env.QP_UPDATE_E2E_NEXT
const nextBroken = process.env.QP_UPDATE_E2E_NEXT_BROKEN
const currentVersion = process.env.QP_UPDATE_E2E_CURRENT_VERSION
const nextVersion = process.env.QP_UPDATE_E2E_NEXT_VERSION
const debian = (version) => version.replaceAll('-', '~')
const program = '/usr/bin/tovrin-quillpane'
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))
const until = (what, check, bound = 60000) => waitFor(check, { timeoutMs: bound, what })

const sh = (cmd, args, options = {}) => execFileSync(cmd, args, { encoding: 'utf8', ...options }).trim()
// dpkg's state of the package and its version, "installed 0.1.0~beta.6".
const held = () => sh('dpkg-query', ['-W', '-f=${db:Status-Status} ${Version}', 'tovrin-quillpane'])

// The installed program, started as every desktop test starts the test program, on X with software rendering.
const RENDERING = { GDK_BACKEND: 'x11', LIBGL_ALWAYS_SOFTWARE: '1', WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
const startInstalled = (t) => t.startWithEditors({ program })

const xdo = (env, ...args) => sh('xdotool', args, { env })
const bodyText = (app) => app.execute('return document.body.innerText')

// F10 opens the bar's first menu (File); Help is the fourth, after Edit and Window.
async function chooseHelpItem(env, win, downs) {
  xdo(env, 'windowfocus', '--sync', win)
  xdo(env, 'key', 'F10')
  await sleep(300)
  xdo(env, 'key', 'Right', 'Right', 'Right')
  await sleep(300)
  for (let i = 0; i < downs; ++i) xdo(env, 'key', 'Down')
  xdo(env, 'key', 'Return')
}

const clickButtonContaining = (app, text) =>
  app.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.includes(arguments[0])).click()`, [text])

test(`Help › Check for Updates… finds ${nextVersion}, installs it and the program comes back as ${nextVersion}`, { timeout: 600000 }, async () => {
  assert.ok(current && next && nextBroken && currentVersion && nextVersion,
    'QP_UPDATE_E2E_CURRENT, _NEXT and _NEXT_BROKEN name the three packages, the _VERSION variables their versions')
  const root = await mkdtemp(join(tmpdir(), 'qp-update-e2e-'))
  let t, app, feed
  try {
    sh('dpkg', ['-i', current])
    assert.equal(held(), `installed ${debian(currentVersion)}`)

    // A signing key of this test only; test builds take it in place of the configured one.
    sh('minisign', ['-G', '-W', '-p', 'key.pub', '-s', 'key.sec'], { cwd: root })
    const sign = async (file) => {
      const signatureFile = join(root, `${basename(file)}.minisig`)
      sh('minisign', ['-S', '-s', 'key.sec', '-m', file, '-x', signatureFile, '-t', `file:${basename(file)}`], { cwd: root })
      return (await readFile(signatureFile)).toString('base64')
    }
    const pubkey = (await readFile(join(root, 'key.pub'))).toString('base64')

    feed = await updateFeed()
    const packagePath = `/downloads/tovrin-quillpane_${nextVersion}_amd64.deb`
    const arch = sh('uname', ['-m'])
    // The release at the next version, with the given package file.
    const offer = async (file) => feed.set({
      [feedPaths.releases]: { body: JSON.stringify([
        { tag_name: `v${nextVersion}`, prerelease: true, draft: false, published_at: '2026-06-23T08:00:00Z' },
        { tag_name: `v${currentVersion}`, prerelease: true, draft: false, published_at: '2026-06-01T08:00:00Z' },
      ]) },
      [feedPaths.beta(`v${nextVersion}`)]: { body: JSON.stringify({
        version: `v${nextVersion}`, notes: 'Next beta', pub_date: '2026-06-23T08:00:00Z',
        platforms: { [`linux-${arch}-deb`]: { url: feed.base + packagePath, signature: await sign(file) } },
      }) },
      [packagePath]: { bodyFile: file },
    })
    await offer(nextBroken)

    t = await desktop({ dbus: true, env: { ...RENDERING, ...feed.env, QP_TEST_UPDATER_PUBKEY: pubkey } })
    let win
    ;({ s: app, win } = await startInstalled(t))
    await chooseHelpItem(t.env, win, 2)
    await until('the update offer', async () => (await bodyText(app)).includes(`Update available: v${nextVersion}`))
    const oldPid = xdo(t.env, 'getwindowpid', win)

    // Its postinst fails: dpkg holds the release half-configured, with its program file in place. The
    // dialog says so in dpkg's words, and the program goes on as it was.
    await clickButtonContaining(app, 'Download & Install')
    const failed = await until('the failed install', async () => {
      const text = await bodyText(app)
      return text.includes('Update install failed.') && text
    }, 180000)
    assert.ok(failed.includes('The system package install failed (dpkg exit status 1): ' +
      'installed tovrin-quillpane package post-installation script subprocess returned error exit status 1; ' +
      `dpkg now holds tovrin-quillpane ${nextVersion} half-configured (its files are in place, but its set-up did ` +
      `not finish), so this program goes on running ${currentVersion} and does not restart into it.`), failed)
    assert.equal(held(), `half-configured ${debian(nextVersion)}`)
    assert.equal(xdo(t.env, 'getwindowpid', win), oldPid, 'the same process runs on')
    assert.ok(!(await bodyText(app)).includes('Download & Install'))

    // The sound package of the same release: a new check offers it again, and installing it completes it.
    await offer(next)
    await clickButtonContaining(app, 'Check for Updates')
    await until('the update offer again', async () => (await bodyText(app)).includes(`Update available: v${nextVersion}`))
    await clickButtonContaining(app, 'Download & Install')
    await until('the new package', async () => held() === `installed ${debian(nextVersion)}`, 180000)
    // The old process ends and a new one runs the newly installed program file.
    const newPid = await until('the restarted program', async () => {
      const pid = xdo(t.env, 'search', '--onlyvisible', '--name', '^Tovrin Quillpane').split('\n').map((w) => xdo(t.env, 'getwindowpid', w)).find((p) => p !== oldPid)
      return pid
    }, 60000)
    await until('the old process to end', async () => !(await readlink(`/proc/${oldPid}/exe`).then(() => true, () => false)))
    assert.equal(await readlink(`/proc/${newPid}/exe`), program, 'the restart runs the installed file, not the replaced one')
    await app.delete()
    app = undefined
    process.kill(Number(newPid), 'SIGTERM')
    await until('the restarted program to end', async () => !(await readlink(`/proc/${newPid}/exe`).then(() => true, () => false)))

    // Opened afresh, the program is the next version on both sides.
    ;({ s: app, win } = await startInstalled(t))
    await chooseHelpItem(t.env, win, 1)
    await until('the About dialog', async () => (await bodyText(app)).includes(`${nextVersion} · Beta`))
    const check = await app.execute(`return window.__QUILLPANE__.invoke('check_for_updates', { channel: 'beta' })`)
    assert.equal(check.currentVersion, nextVersion)
    assert.equal(check.available, false)
  } finally {
    await app?.delete()
    await t?.close()
    await feed?.close()
    try { sh('dpkg', ['--purge', 'tovrin-quillpane']) } catch {}
    await rm(root, { recursive: true, force: true })
  }
})

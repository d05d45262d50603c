// The About dialog and the download landing page in the real program under Xvfb.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:net'
import { run, waitFor, withDesktop } from './harness.mjs'
import { menuKeys } from './ui-support.mjs'
import { feedPaths, updateFeed } from './update-feed.mjs'

const dialogText = (s) => s.execute(`const d = document.querySelector('[role=dialog]')
  return d && { title: d.querySelector('h2')?.textContent, text: d.textContent,
    status: d.querySelector('[role=status]')?.textContent ?? null,
    reason: d.querySelector('[role=note]')?.textContent ?? null,
    install: [...d.querySelectorAll('button')].some((b) => b.textContent === 'Download & Install') }`)

const dialogButtons = (s) =>
  s.execute(`return [...document.querySelectorAll('[role=dialog] button')].map((b) => [b.textContent, b.disabled])`)

test('Help › About Tovrin Quillpane opens the About dialog, and Escape closes it', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await t.startWithEditors()
    assert.equal(await dialogText(s), null)
    await menuKeys(t, win, 'F10', 'Left', 'Down', 'Return')
    const shown = await waitFor(() => dialogText(s), { what: 'the About dialog' })
    assert.equal(shown.title, 'Tovrin Quillpane')
    assert.ok(shown.text.includes('0.1.0-beta.6 · Beta'), shown.text)
    assert.ok(shown.text.includes('Check for Updates'), shown.text)
    assert.equal(shown.status, null)
    assert.equal(shown.install, false)

    // The menu hands the keyboard back to the web view a moment after it closes: wait until a Shift reaches it.
    await s.execute('window.__keys = []; window.addEventListener("keydown", (e) => window.__keys.push(e.key), true)')
    await waitFor(async () => {
      await menuKeys(t, win, 'Shift_L')
      return s.execute('return window.__keys.includes("Shift")')
    }, { what: 'keys to reach the page' })
    await menuKeys(t, win, 'Escape')
    await waitFor(async () => (await dialogText(s)) === null, {
      what: 'the About dialog to close',
    }).catch(async (e) => {
      throw new Error(`${e.message}; keys the page saw: ${JSON.stringify(await s.execute('return window.__keys'))}`)
    })
  })
})

test('Help › Check for Updates… checks at once; a host failure shows the fixed text', async (ctx) => {
  // Every release-feed address goes to a loopback server that holds its connections, so the check waits
  // without the network, until the test makes it drop them and every later one (the fallback manifests).
  const held = new Set()
  let dropping = false
  const feed = createServer((socket) => (dropping ? socket.destroy() : held.add(socket)))
  await new Promise((ok) => feed.listen(0, '127.0.0.1', ok))
  ctx.after(() => {
    feed.close()
    for (const socket of held) socket.destroy()
  })
  await withDesktop({
    env: { QP_TEST_UPDATER_BASE: `https://127.0.0.1:${feed.address().port}`, QP_TEST_UPDATER_TIMEOUT_MS: '120000' },
  }, async (t) => {
    const { s, win } = await t.startWithEditors()
    await menuKeys(t, win, 'F10', 'Left', 'Up', 'Return')
    const opened = await waitFor(() => dialogText(s), { what: 'the About dialog' })
    assert.equal(opened.status, 'Checking for updates…')
    assert.deepEqual(await dialogButtons(s), [['Please wait…', true], ['Close', false]])

    await waitFor(() => held.size > 0, { what: 'the release-feed request' })
    dropping = true
    for (const socket of held) socket.destroy()
    const failed = await waitFor(async () => {
      const shown = await dialogText(s)
      return shown?.status !== 'Checking for updates…' && shown
    }, { timeoutMs: 30000, what: 'the check to end' })
    assert.equal(failed.status, 'Update check failed.')
    assert.deepEqual(await dialogButtons(s), [['Check for Updates', false], ['Close', false]])
  })
})

const clickDialogButton = (s, text) =>
  s.execute(`const b = [...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent === arguments[0])
    if (!b || b.disabled) return false
    b.click()
    return true`, [text])
const statusShows = (s, text, what) =>
  waitFor(async () => (await dialogText(s))?.status === text, { what }).catch(async (e) => {
    throw new Error(`${e.message}; the dialog showed ${JSON.stringify(await dialogText(s))}`)
  })

test('closing the About dialog ends the update check it started', async (ctx) => {
  const feed = await updateFeed()
  await feed.set({ [feedPaths.releases]: { hang: true } })
  ctx.after(() => feed.close())
  await withDesktop({ env: { ...feed.env, QP_TEST_UPDATER_TIMEOUT_MS: '600000' } }, async (t) => {
    const { s, win } = await t.startWithEditors()
    await menuKeys(t, win, 'F10', 'Left', 'Up', 'Return')
    await statusShows(s, 'Checking for updates…', 'the check')
    await waitFor(async () => (await feed.requests()).includes(feedPaths.releases), { what: 'the release-feed request' })
    assert.equal(await clickDialogButton(s, 'Close'), true)
    await waitFor(async () => (await feed.aborted()).includes(feedPaths.releases), { what: 'the check to let its request go' })
    assert.deepEqual(await feed.requests(), [feedPaths.releases], 'nothing after the feed was asked for')
  })
})

test('Stop Download ends an install that waits on the network; one this copy cannot do is refused before any download', async (ctx) => {
  const feed = await updateFeed()
  const packagePath = '/downloads/tovrin-quillpane_0.2.0.deb'
  const arch = (await run('uname', ['-m'])).stdout.trim()
  const offer = { body: JSON.stringify({ version: '0.2.0',
    platforms: { [`linux-${arch}`]: { url: feed.base + packagePath, signature: 'c2lnbmF0dXJl' } } }) }
  await feed.set({ [feedPaths.pages]: offer, [packagePath]: { body: 'a package' } })
  ctx.after(() => feed.close())
  await withDesktop({ env: { ...feed.env, QP_TEST_UPDATER_TIMEOUT_MS: '600000' } }, async (t) => {
    const { s, win } = await t.startWithEditors()
    await menuKeys(t, win, 'F10', 'Left', 'Up', 'Return')
    await statusShows(s, 'Update available: v0.2.0', 'the update offer')

    // The install's own check now waits on the pages manifest.
    await feed.set({ [feedPaths.pages]: { hang: true }, [packagePath]: { body: 'a package' } })
    const asked = (await feed.requests()).length
    assert.equal(await clickDialogButton(s, 'Download & Install'), true)
    await statusShows(s, 'Downloading update…', 'the install')
    assert.deepEqual(await dialogButtons(s), [['Please wait…', true], ['Stop Download', false], ['Close', false]])
    await waitFor(async () => (await feed.requests()).slice(asked).includes(feedPaths.pages), { what: 'the install to reach the feed' })
    assert.equal(await clickDialogButton(s, 'Stop Download'), true)
    await statusShows(s, 'Update install failed.', 'the stopped install')
    assert.equal((await dialogText(s)).reason, 'The download was stopped.')
    assert.deepEqual(await dialogButtons(s), [['Check for Updates', false], ['Close', false]])
    await waitFor(async () => (await feed.aborted()).includes(feedPaths.pages), { what: 'the install to let its request go' })

    // The test program is no installed package: it says so, and fetches nothing to find it out.
    await feed.set({ [feedPaths.pages]: offer, [packagePath]: { body: 'a package' } })
    assert.equal(await clickDialogButton(s, 'Check for Updates'), true)
    await statusShows(s, 'Update available: v0.2.0', 'the second offer')
    assert.equal(await clickDialogButton(s, 'Download & Install'), true)
    await statusShows(s, 'Update install failed.', 'the refusal')
    assert.equal((await dialogText(s)).reason, 'This copy of the program was installed neither from its .deb ' +
      'package nor as an AppImage, so it cannot install updates itself.')
    assert.ok(!(await feed.requests()).includes(packagePath), 'the package was never asked for')
  })
})

// Fetches a page of the app's own origin from inside the web view: its policy header and its body.
const FETCH_PAGE = `const done = arguments[arguments.length - 1]
fetch(arguments[0], { cache: 'no-store' }).then(async (r) => done({ status: r.status,
  policy: r.headers.get('content-security-policy'), body: await r.text() }), (e) => done({ error: String(e) }))`

test('the landing page is served with a fresh style nonce that its policy admits', async () => {
  await withDesktop({}, async (t) => {
    const { s } = await t.startWithEditors()
    const nonces = []
    for (let i = 0; i < 2; i++) {
      const page = await s.executeAsync(FETCH_PAGE, ['/get/index.html'])
      assert.equal(page.status, 200, JSON.stringify(page))
      const inPage = [...page.body.matchAll(/<style[^>]*\snonce="([^"]+)"/g)].map((m) => m[1])
      assert.equal(inPage.length, 1, 'one style element with a nonce')
      const styleSrc = page.policy.split(';').map((d) => d.trim()).find((d) => d.startsWith('style-src '))
      assert.ok(styleSrc?.split(' ').includes(`'nonce-${inPage[0]}'`), `${styleSrc} lacks the page's nonce`)
      nonces.push(inPage[0])
    }
    assert.notEqual(nonces[0], nonces[1], 'each response has its own nonce')

    // Shown in the program's own view, the style element applies, the two style attributes do not.
    // A custom scheme has no URL origin of its own, so addresses are resolved against the page's.
    const appPage = await s.url()
    await s.cmd('POST', '/url', { url: new URL('/get/index.html', appPage).href })
    const look = await waitFor(() => s.execute(`const notes = document.querySelectorAll('.note')
      return document.title.startsWith('Get ') && notes.length === 2 && {
        background: getComputedStyle(document.body).backgroundColor,
        blogLink: getComputedStyle(document.querySelector('.note a')).color,
        secondNoteTop: getComputedStyle(notes[1]).marginTop }`), { what: 'the landing page' })
    assert.deepEqual(look, { background: 'rgb(13, 17, 23)', blogLink: look.blogLink, secondNoteTop: '32px' })
    assert.notEqual(look.blogLink, 'rgb(129, 140, 248)')

    // "Open Quillpane" leads to the application's own page.
    await s.click(await s.find('.btn-primary'))
    await waitFor(async () => (await s.url()) === new URL('/', appPage).href, { what: 'the app page' })
    await waitFor(() => s.execute('return document.getElementById("root")?.childElementCount > 0'), { what: 'the app to render' })
  })
})

// The About dialog in Chromium: never shown in the plain browser edition, and opened by the Help menu's host
// events when a stand-in for the desktop shell's injected global answers the page's calls.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { serve, launch } from './harness.mjs'

let server
let browser
before(async () => { server = await serve(); browser = await launch() })
after(async () => { await browser?.close(); await server?.close() })

// Runs in the page before its scripts: records every call, subscribes events, and leaves the update
// commands pending until the test settles them.
function standInShell() {
  const listeners = new Map()
  const pending = []
  let nextId = 1
  window.__standIn = {
    calls: [],
    emit(event, payload = null) {
      window.__QUILLPANE__.__deliver?.(listeners.get(event) ?? [], event, payload)
    },
    listening: () => [...listeners.keys()],
    settle(index, outcome) {
      const call = pending[index]
      if ('value' in outcome) call.resolve(outcome.value)
      else call.reject(outcome.error)
    },
  }
  window.__QUILLPANE__ = {
    desktop: true,
    invoke(cmd, args = {}) {
      window.__standIn.calls.push([cmd, args])
      if (cmd === 'plugin:event|listen') {
        const id = nextId++
        listeners.set(args.event, [...(listeners.get(args.event) ?? []), id])
        return Promise.resolve(id)
      }
      if (cmd === 'check_for_updates' || cmd === 'install_update') {
        return new Promise((resolve, reject) => pending.push({ resolve, reject }))
      }
      if (cmd === 'take_pending_open_files') return Promise.resolve([])
      return Promise.resolve(null)
    },
  }
}

async function freshPage({ shell }) {
  const page = await browser.context.newPage()
  if (shell) await page.addInitScript(standInShell)
  await page.goto(server.url)
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0)
  return page
}

const dialog = (page) => page.getByRole('dialog')
const updateCalls = (page) =>
  page.evaluate(() => window.__standIn.calls.filter(([cmd]) => cmd === 'check_for_updates' || cmd === 'install_update'))

test('the plain browser edition never shows the About dialog', async (t) => {
  const page = await freshPage({ shell: false })
  t.after(() => page.close())
  await page.keyboard.press('Escape')
  await page.keyboard.press('F1')
  assert.equal(await dialog(page).count(), 0)
  assert.equal(await page.getByText('Check for Updates').count(), 0)
})

test('Help › About opens the dialog over the workspace without a check, Escape closes it', async (t) => {
  const page = await freshPage({ shell: true })
  t.after(() => page.close())
  await page.waitForFunction(() => window.__standIn.listening().includes('quillpane:show-about'))
  await page.evaluate(() => window.__standIn.emit('quillpane:show-about'))
  await dialog(page).waitFor()
  assert.equal(await dialog(page).getByRole('heading').textContent(), 'Tovrin Quillpane')
  assert.equal(await page.getByRole('status').count(), 0)
  assert.equal(await page.getByRole('button', { name: 'Download & Install' }).count(), 0)
  assert.deepEqual(await updateCalls(page), [])

  // A centred panel of at most 24rem, on top of everything at its centre.
  const box = await dialog(page).boundingBox()
  assert.equal(box.width, 384)
  assert.ok(Math.abs(box.x + box.width / 2 - 700) <= 1 && Math.abs(box.y + box.height / 2 - 450) <= 1, JSON.stringify(box))
  assert.equal(await page.evaluate(() => {
    const hit = document.elementFromPoint(700, 450)
    return Boolean(hit?.closest('[role=dialog]'))
  }), true)
  await page.screenshot({ path: new URL('../../test-output/about-dialog.png', import.meta.url).pathname })

  await page.keyboard.press('Escape')
  await dialog(page).waitFor({ state: 'detached' })
})

test('Help › Check for Updates… checks at once, offers the update and installs it', async (t) => {
  const page = await freshPage({ shell: true })
  t.after(() => page.close())
  await page.waitForFunction(() => window.__standIn.listening().includes('quillpane:check-updates'))
  // What the first look at the new dialog finds, before anything else can run or paint.
  await page.evaluate(() => {
    const observer = new MutationObserver(() => {
      const dialog = document.querySelector('[role=dialog]')
      if (!dialog) return
      observer.disconnect()
      window.__firstLook = [dialog.querySelector('[role=status]')?.textContent ?? null,
        [...dialog.querySelectorAll('button')][0]?.textContent]
    })
    observer.observe(document.body, { subtree: true, childList: true })
    window.__standIn.emit('quillpane:check-updates')
  })
  const check = page.getByRole('button', { name: 'Please wait…' })
  await check.waitFor()
  assert.equal(await check.isDisabled(), true)
  assert.equal(await page.getByRole('status').textContent(), 'Checking for updates…')
  assert.deepEqual(await updateCalls(page), [['check_for_updates', { channel: 'beta' }]])
  assert.deepEqual(await page.evaluate(() => window.__firstLook), ['Checking for updates…', 'Please wait…'])

  // A second check-updates while it is open after check-updates starts none.
  await page.evaluate(() => window.__standIn.emit('quillpane:check-updates'))
  await page.evaluate(() => window.__standIn.settle(0, {
    value: { available: true, currentVersion: '0.1.0-beta.6', version: '0.1.0-beta.7', notes: null, date: null, channel: 'beta', warning: null },
  }))
  await page.getByText('Update available: v0.1.0-beta.7').waitFor()
  assert.equal((await updateCalls(page)).length, 1)

  await page.getByRole('button', { name: 'Download & Install' }).click()
  await page.getByText('Downloading update…').waitFor()
  assert.deepEqual((await updateCalls(page))[1], ['install_update', { channel: 'beta' }])
  await page.evaluate(() => window.__standIn.settle(1, { error: 'Update install failed: signature mismatch' }))
  await page.getByText('Update install failed.').waitFor()
  assert.equal(await page.getByRole('button', { name: 'Download & Install' }).count(), 0)
  assert.equal(await page.getByRole('button', { name: 'Check for Updates' }).isEnabled(), true)
})

test('Check for Updates… while About is open starts a check; the backdrop closes the dialog', async (t) => {
  const page = await freshPage({ shell: true })
  t.after(() => page.close())
  await page.waitForFunction(() => window.__standIn.listening().includes('quillpane:check-updates'))
  await page.evaluate(() => window.__standIn.emit('quillpane:show-about'))
  await dialog(page).waitFor()
  await page.evaluate(() => window.__standIn.emit('quillpane:check-updates'))
  await page.getByText('Checking for updates…').waitFor()
  await page.evaluate(() => window.__standIn.settle(0, { error: 'Update check failed: offline' }))
  await page.getByText('Update check failed.').waitFor()

  await page.mouse.click(20, 20)
  await dialog(page).waitFor({ state: 'detached' })
})

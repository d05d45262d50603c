// The browser edition as assistive technology and a keyboard-only user meet it, in Chromium: axe-core finds
// nothing in any state but the contrast of the theme colours as they are designed (and an open pop-up menu
// outside the landmarks), and the keys that lead out
// of the editors and the full-screen preview work.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { openWorkspace, previewFrame } from './workspace-helpers.mjs'

const require = createRequire(new URL('../../frontend/package.json', import.meta.url))
const AXE = require.resolve('axe-core/axe.min.js')
const WAIT = { timeout: 15000 }

// The findings of axe-core on the app page (the preview frame is the user's own page), as rule id and count.
async function axeFindings(page) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE })
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { iframes: false, resultTypes: ['violations'] })
    // An open pop-up menu hangs in the body, outside the toolbar's landmark, so that nothing clips it; it holds
    // the keyboard while it is open, and closes as soon as the focus leaves it.
    const outsideMenus = (nodes) => nodes.filter((n) => !document.querySelector(n.target.join(' '))?.closest('[role=menu]'))
    return result.violations
      .map((v) => ({ id: v.id, nodes: v.id === 'region' ? outsideMenus(v.nodes) : v.nodes }))
      .filter((v) => v.nodes.length > 0)
      .map((v) => ({ id: v.id, count: v.nodes.length, targets: v.nodes.slice(0, 3).map((n) => n.target.join(' ')) }))
  })
}

const states = [
  ['the first start', async () => {}],
  ['the Templates menu', async (page) => page.getByRole('button', { name: 'Templates' }).click()],
  ['the Libs menu', async (page) => page.getByRole('button', { name: 'Libs' }).click()],
  ['the project menu', async (page) => page.locator('nav button[aria-haspopup="menu"]').first().click()],
  ['the shortcuts dialog', async (page) => page.getByRole('button', { name: /^View keyboard shortcuts/ }).click()],
  ['the console with lines', async (page) => {
    await page.getByRole('button', { name: 'Console' }).click()
    await page.getByRole('log', { name: 'Console' }).waitFor(WAIT)
  }],
  ['the side-by-side layout', async (page) => page.getByRole('button', { name: /^Switch editor panes/ }).click()],
  ['the full-screen preview', async (page) => page.getByRole('button', { name: /^Expand the preview/ }).click()],
  // Last: the theme is kept for the starts after.
  ['the light theme', async (page) => page.getByRole('combobox', { name: 'Theme' }).selectOption('vs-light')],
  ['the high-contrast theme', async (page) => page.getByRole('combobox', { name: 'Theme' }).selectOption('hc-black')],
]

test('axe-core finds nothing but the designed colours\' contrast, in every state', async (t) => {
  const { page } = await openWorkspace(t)
  const contrast = []
  for (const [name, enter] of states) {
    await page.goto(page.url())
    await page.waitForFunction(() => document.querySelectorAll('.monaco-editor').length === 3, null, { timeout: 30000 })
    await enter(page)
    // Off the buttons just pressed: a hover bubble is the pointer's, shown over whatever lies under it.
    await page.mouse.move(1, 1)
    await page.waitForTimeout(300)
    const findings = await axeFindings(page)
    const others = findings.filter((f) => f.id !== 'color-contrast')
    assert.deepEqual(others, [], `${name}: ${JSON.stringify(others)}`)
    const low = findings.find((f) => f.id === 'color-contrast')
    if (low) contrast.push(`${name}: ${low.count}`)
  }
  t.diagnostic(`contrast below 4.5:1 as the themes are designed: ${contrast.join('; ') || 'none'}`)
})

test('Escape leaves the full-screen preview while the page in it has the keyboard', async (t) => {
  const { page } = await openWorkspace(t)
  await page.getByRole('button', { name: /^Expand the preview/ }).click()
  await page.getByRole('button', { name: 'Exit Fullscreen' }).waitFor(WAIT)
  await previewFrame(page).locator('body').click()
  assert.equal(await page.evaluate(() => document.activeElement?.tagName), 'IFRAME')
  await page.keyboard.press('Escape')
  await page.getByRole('button', { name: 'Exit Fullscreen' }).waitFor({ state: 'detached', ...WAIT })
  await page.waitForFunction(() => document.querySelectorAll('.monaco-editor').length === 3, null, WAIT)
  // The keyboard is back in the app, on the button that entered full screen.
  await page.waitForFunction(() => document.activeElement?.matches('[data-fullscreen-toggle]'), null, WAIT)
})

test('Tab indents in an editor until Ctrl+M, which lets it leave; the shortcuts list says so, and Alt+F1 shows it', async (t) => {
  const { page } = await openWorkspace(t)
  await page.locator('.monaco-editor').first().click()
  await page.keyboard.press('Alt+F1')
  const dialog = page.getByRole('dialog', { name: 'Keyboard Shortcuts' })
  await dialog.waitFor(WAIT)
  assert.match(await dialog.innerText(), /Ctrl \+ M/)
  await page.keyboard.press('Escape')
  await dialog.waitFor({ state: 'detached', ...WAIT })
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'HTML editor')

  await page.keyboard.press('Tab')
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'HTML editor', 'Tab indents first')
  await page.keyboard.press('Control+m')
  await page.keyboard.press('Tab')
  assert.notEqual(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'HTML editor')
  await page.keyboard.press('Shift+Tab')
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'HTML editor')
})

// Steps the browser tests of documents share: a served edition in a fresh Chromium profile, typing into a pane,
// reading local storage and the project menu.
import assert from 'node:assert/strict'
import { serve, launch } from './harness.mjs'

export const WAIT = { timeout: 30000 }
export const INDEX_KEY = 'quorvell_projects_index'
export const recordKey = (id) => `quorvell_project_${id}`

export async function start(t) {
  const server = await serve()
  const browser = await launch()
  t.after(async () => {
    await browser.close()
    await server.close()
  })
  const errors = []
  browser.page.on('pageerror', (error) => errors.push(error.message))
  t.after(() => assert.deepEqual(errors, [], 'the page threw'))
  return { server, browser, page: browser.page }
}

export async function open(page, url) {
  // A new fragment alone would not load the page again.
  if (page.url() !== 'about:blank') await page.goto('about:blank')
  await page.goto(url)
  await page.waitForFunction(() => document.querySelectorAll('.monaco-editor .view-line').length >= 1, null, WAIT)
}

export const readStorage = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key)

export async function typeInto(page, pane, text) {
  await page.locator(`#editor-${pane} .monaco-editor`).click({ position: { x: 120, y: 20 } })
  await page.waitForFunction((p) => document.querySelector(`#editor-${p} .monaco-editor`)?.classList.contains('focused'), pane)
  await page.keyboard.press('Control+A')
  await page.keyboard.press('Delete')
  await page.keyboard.type(text)
}

export async function waitForRecord(page, id, predicate, what) {
  const deadline = Date.now() + 15000
  while (Date.now() < deadline) {
    const record = await readStorage(page, recordKey(id))
    if (record && predicate(record)) return record
    await page.waitForTimeout(50)
  }
  throw new Error(`the record of ${id} never showed ${what}`)
}

export const menuButton = (page) => page.getByTitle(/^Open a saved workspace/)
export const menu = (page) => page.getByRole('menu')
export const menuNames = (page) => menu(page).getByTitle('Load this project into the editor.').allInnerTexts()
export const row = (page, name) => menu(page).locator('div', { has: page.getByText(name, { exact: true }) }).last()

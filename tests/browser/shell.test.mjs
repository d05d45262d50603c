import { test } from 'node:test'
import assert from 'node:assert/strict'
import { serve, launch } from './harness.mjs'

test('the browser edition boots: title, theme attribute and no desktop global', async (t) => {
  const server = await serve()
  const browser = await launch()
  t.after(async () => { await browser.close(); await server.close() })
  await browser.page.goto(server.url)
  assert.equal(await browser.page.title(), 'Tovrin Quillpane')
  await browser.page.waitForFunction(() => document.documentElement.dataset.uiTheme !== undefined)
  assert.equal(await browser.page.evaluate(() => window.__QUILLPANE__ === undefined), true)
})

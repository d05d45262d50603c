// Which fonts Chromium draws the chrome with, as the engine reports it for each element: text in a text font
// (an emoji font in the stack drew digits and spaces in the middle of labels: "375" twice as wide), and the
// chrome's symbols in the fonts the app ships, whatever the system has.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { editStorage, serve, launch } from './harness.mjs'
import { waitForEditors } from './workspace-helpers.mjs'

let server
let browser

before(async () => {
  server = await serve()
  browser = await launch()
  await browser.context.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (route) => route.abort())
})
after(async () => {
  await browser?.close()
  await server?.close()
})

// Texts of the chrome's leaf elements, by what they must be drawn with.
const TEXTS = ['375', '768', '1024', 'My Project', 'Preview', 'Console', 'Format']
const SYMBOLS = ['\u23F8', '\u21BB', '\u2600', '\u25BC']

test('the chrome draws text in a text font and its symbols in the fonts it ships', async () => {
  const { page, context } = browser
  await editStorage(page, server.url, () => localStorage.clear())
  await page.goto(server.url)
  await waitForEditors(page)
  const wanted = [...TEXTS, ...SYMBOLS]
  const marked = await page.evaluate((texts) => {
    const found = {}
    for (const element of document.querySelectorAll('nav *, [data-ui-theme] span, [data-ui-theme] button')) {
      const text = element.childElementCount === 0 ? element.textContent.trim() : null
      if (text && texts.includes(text) && !(text in found)) {
        found[text] = String(Object.keys(found).length)
        element.setAttribute('data-font-probe', found[text])
      }
    }
    return found
  }, wanted)
  assert.deepEqual(Object.keys(marked).sort(), [...wanted].sort(), 'every probed text is on the page')
  await page.evaluate(() => document.fonts.ready)

  const cdp = await context.newCDPSession(page)
  await cdp.send('DOM.enable')
  await cdp.send('CSS.enable')
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 })
  const fontsOf = async (text) => {
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `[data-font-probe="${marked[text]}"]` })
    const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId })
    return fonts.map((font) => font.familyName)
  }
  for (const text of TEXTS) {
    const fonts = await fontsOf(text)
    assert.ok(fonts.length > 0 && fonts.every((family) => !/emoji|quillpane/i.test(family)), `"${text}" is drawn with ${fonts.join(', ')}`)
  }
  for (const symbol of SYMBOLS) {
    const fonts = await fontsOf(symbol)
    assert.ok(fonts.length === 1 && /^Quillpane (Symbols|Emoji)$/.test(fonts[0]), `"${symbol}" is drawn with ${fonts.join(', ')}`)
  }
  // The widths as a person sees them: the device width label as wide as the same digits in the text font.
  const widths = await page.evaluate((probe) => {
    const label = document.querySelector(`[data-font-probe="${probe}"]`)
    const copy = label.cloneNode(true)
    copy.style.fontFamily = 'sans-serif'
    label.after(copy)
    const result = [label.getBoundingClientRect().width, copy.getBoundingClientRect().width]
    copy.remove()
    return result
  }, marked['375'])
  assert.ok(Math.abs(widths[0] - widths[1]) < 1, `"375" is ${widths[0]} px wide, ${widths[1]} px in the text font`)
})

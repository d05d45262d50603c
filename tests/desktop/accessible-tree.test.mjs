// The program's window as a screen reader reads it, through AT-SPI on the test's session bus: each control named
// as it shows on screen (its label, or the tip of a symbol button), distinct controls with distinct names, the
// editors by their panes, and the console a log.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { run, waitFor, withDesktop } from './harness.mjs'

const tips = {
  pause: 'Freeze the live preview so the iframe stops updating while you edit.',
  refresh: 'Reload the preview iframe with your latest HTML, CSS, and JavaScript.',
  layout: 'Switch editor panes between a vertical stack and side-by-side columns.',
  fullscreen: 'Expand the preview to fill the workspace; press Escape to exit.',
  help: 'View keyboard shortcuts for save, export, layout, and editor focus.',
  maximize: 'Maximize this editor pane; double-click the header to toggle.',
  consoleClose: 'Hide the console panel.',
}

// Every named node of the program's accessible tree, as { role, name }.
async function accessibleTree(d) {
  const script = join(dirname(fileURLToPath(import.meta.url)), 'atspi_tree.py')
  const { stdout } = await run('/usr/bin/python3', [script, 'com.tovrin.quillpane'], { env: d.env, timeout: 120000, maxBuffer: 1 << 26 })
  return stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line))
}

test('AT-SPI reads each control by the name it shows, each once', async () => {
  await withDesktop({ dbus: true, env: { NO_AT_BRIDGE: '0' } }, async (d) => {
    const { s } = await d.startWithEditors()
    await s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Console').click()")
    await waitFor(() => s.execute('return !!document.querySelector("[role=log]")'), { what: 'the console' })
    const button = /^(push|toggle) button$/
    // A button that opens a menu is a combo box to WebKit's bridge.
    const menuButton = /^(push button|combo box)$/
    const wanted = [
      [button, tips.pause], [button, tips.refresh], [button, 'Format'], [button, 'A-'], [button, 'A+'], [button, tips.layout],
      [button, tips.fullscreen], [menuButton, 'Templates'], [menuButton, 'Libs'], [button, 'Share'], [button, 'Export'],
      [button, 'Reset'], [button, tips.help], [button, `HTML: ${tips.maximize}`], [button, `CSS: ${tips.maximize}`],
      [button, `JS: ${tips.maximize}`], [button, 'Full'], [button, 'Mobile 375'], [button, 'Tablet 768'],
      [button, 'Desktop 1024'], [button, 'Sandbox'], [button, 'Preview background: white'], [button, 'Console'],
      [button, 'Clear'], [button, tips.consoleClose], [button, 'Choose a color visually.'],
      [button, 'Insert the formatted color at your cursor in CSS (or HTML if HTML is active).'],
      [button, 'Insert the generated CSS at your cursor in the CSS pane.'],
      [button, 'Insert font-family CSS for the active pairing.'],
      [/^entry$/, 'HTML editor'], [/^entry$/, 'CSS editor'], [/^entry$/, 'JS editor'], [/^log$/, 'Console'],
      [/^combo box$/, 'Theme'], [/^combo box$/, 'Color format'],
    ]
    let tree = []
    const missing = () => wanted.filter(([role, name]) => tree.filter((n) => role.test(n.role) && n.name === name).length !== 1).map(([, name]) => name)
    // The web view's tree is built as assistive technology first asks for it.
    await waitFor(async () => {
      tree = await accessibleTree(d)
      return missing().length === 0
    }, { what: 'every control in the accessible tree', timeoutMs: 120000, intervalMs: 2000 }).catch(() => {})
    assert.deepEqual(missing(), [], `named nodes: ${JSON.stringify(tree.filter((n) => /button|entry|log|combo/.test(n.role)))}`)
    const symbols = tree.filter((n) => /button/.test(n.role) && /^[\u2190-\u2bff\u2715]+$/.test(n.name))
    assert.deepEqual(symbols, [], 'no control is named by a symbol alone')
  })
})

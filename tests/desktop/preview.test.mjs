// The live preview in the real program: its own origin served by the shell, the user's script running there,
// console lines reaching the panel, and no way from preview code to the host or the app's storage.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { desktop, waitFor } from './harness.mjs'

// Bounds only: a machine under load can take minutes to start the web view and its editors.
const LONG = { timeoutMs: 180000 }

async function openProgram(t) {
  const d = await desktop()
  t.after(() => d.close())
  const s = await d.webdriver()
  await waitFor(() => s.execute('return document.querySelectorAll(".monaco-editor").length === 3'), { ...LONG, what: 'the three editors' })
  await waitFor(() => s.execute('return !!document.querySelector(\'iframe[title="Live Preview"]\')'), { ...LONG, what: 'the preview frame' })
  return { d, s }
}

// Puts text at the start of a pane, as the authoring tools do.
const insert = (s, pane, text) =>
  s.execute("window.dispatchEvent(new CustomEvent('quorvell-insert', { detail: { pane: arguments[0], text: arguments[1] } }))", [pane, text])

const clickButton = (s, prefix) =>
  s.execute("[...document.querySelectorAll('button')].find((b) => b.textContent.startsWith(arguments[0])).click()", [prefix])

const consoleRows = (s) =>
  s.execute("return [...document.querySelectorAll('[data-testid=\"console-list\"] > [data-method]')].map((r) => r.textContent)")

async function rowMatching(s, pattern, what) {
  return waitFor(async () => (await consoleRows(s)).find((row) => pattern.test(row)), { ...LONG, what })
}

test('the welcome page runs in the desktop preview: its button counts clicks', async (t) => {
  const { s } = await openProgram(t)
  const frame = await s.find('iframe[title="Live Preview"]')
  assert.equal(await s.execute('return document.querySelector(\'iframe[title="Live Preview"]\').getAttribute("src")'), 'quillpane-preview://frame/')
  await s.cmd('POST', '/frame', { id: { 'element-6066-11e4-a52e-4f735466cecf': frame } })
  const button = await waitFor(() => s.find('#counter-btn'), { ...LONG, what: 'the welcome button' })
  await s.click(button)
  await s.click(button)
  await waitFor(async () => (await s.execute("return document.getElementById('counter-btn').textContent")) === 'Click me: 2', { what: 'two counted clicks' })
  await s.cmd('POST', '/frame/parent', {})
  assert.equal(await s.execute('return typeof window.__QUILLPANE__.invoke'), 'function')
})

test('a console line of the preview reaches the panel, and a changed document reloads the frame', async (t) => {
  const { s } = await openProgram(t)
  await clickButton(s, 'Console')
  await insert(s, 'js', "console.log('from the desktop preview', 42);\n")
  await rowMatching(s, /^from the desktop preview 42$/, 'the console line')
  await insert(s, 'js', "console.warn('second document');\n")
  await rowMatching(s, /^second document$/, 'the line of the next document')
})

for (const mode of ['strict', 'relaxed']) {
  test(`preview code in ${mode} mode reaches neither the host nor the app's storage`, async (t) => {
    const { s } = await openProgram(t)
    await s.execute("localStorage.setItem('qp-app-secret', 'app only')")
    if (mode === 'relaxed') {
      await clickButton(s, 'Sandbox')
      await waitFor(() => s.execute('return document.querySelector(\'iframe[title="Live Preview"]\').sandbox.contains("allow-same-origin")'), { what: 'relaxed sandbox' })
    }
    await clickButton(s, 'Console')
    // Every route the page itself uses to reach the host, tried from inside the preview; finish_close would end the program.
    await insert(
      s,
      'js',
      `const probe = [];
const attempt = (name, f) => { try { probe.push(name + '=' + String(f())) } catch (e) { probe.push(name + '=blocked') } };
attempt('global', () => typeof window.__QUILLPANE__);
attempt('handler', () => typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillpane));
attempt('parentGlobal', () => typeof parent.__QUILLPANE__);
attempt('parentStorage', () => parent.localStorage.getItem('qp-app-secret'));
attempt('ownStorage', () => localStorage.getItem('qp-app-secret'));
attempt('topDocument', () => top.document.title);
attempt('event', () => { window.dispatchEvent(new CustomEvent('quillpane-invoke', { detail: JSON.stringify({ id: 1, cmd: 'finish_close', args: {} }) })); return 'sent' });
attempt('parentEvent', () => { parent.dispatchEvent(new CustomEvent('quillpane-invoke', { detail: JSON.stringify({ id: 2, cmd: 'finish_close', args: {} }) })); return 'sent' });
attempt('handlerCall', () => window.webkit.messageHandlers.quillpane.postMessage(JSON.stringify({ cmd: 'finish_close', args: {} })));
console.log('probe ' + probe.join(' '));
`,
    )
    const row = await rowMatching(s, /^probe /, 'the probe line')
    t.diagnostic(row)
    const found = Object.fromEntries(row.slice(6).split(' ').map((pair) => pair.split('=')))
    assert.equal(found.global, 'undefined')
    assert.ok(['undefined', 'blocked'].includes(found.handler), `handler: ${found.handler}`)
    assert.equal(found.parentGlobal, 'blocked')
    assert.equal(found.parentStorage, 'blocked')
    assert.ok(['null', 'blocked'].includes(found.ownStorage), `own storage: ${found.ownStorage}`)
    assert.equal(found.topDocument, 'blocked')
    assert.equal(found.parentEvent, 'blocked')
    assert.equal(found.handlerCall, 'blocked')
    // The host never saw finish_close: the program and its page are still there and still answer.
    await new Promise((ok) => setTimeout(ok, 1500))
    assert.equal(await s.execute("return localStorage.getItem('qp-app-secret')"), 'app only')
    const alive = await s.executeAsync('const done = arguments[0]; window.__QUILLPANE__.invoke("take_pending_open_files").then(() => done("answered"), (e) => done("refused " + e))')
    assert.equal(alive, 'answered')
  })
}

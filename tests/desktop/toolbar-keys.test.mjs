// The workspace keys in the real program, pressed on the keyboard of the seat: they act in the window, and do
// nothing while the save-changes prompt is open.
import assert from 'node:assert/strict'
import { waitFor, withDesktop } from './harness.mjs'
import { onEachBackend, press } from './ui-support.mjs'

const layout = (app) =>
  app.execute("return document.querySelector('[data-pane-tab]') ? 'horizontal' : document.querySelector('#editor-html') ? 'vertical' : 'none'")

onEachBackend('Ctrl+\\ switches the layout, but not while the save-changes prompt is open', async (_, backend) => {
  await withDesktop({ dbus: true, backend }, async (t) => {
    const { s: app, win } = await t.startWithEditors()
    // Two presses of Reset leave the project with unsaved changes, so closing asks first.
    await app.click(await app.find('nav button[title^="Restore the default Welcome template"]'))
    await app.click(await app.find('nav button[title^="Click again within 3 seconds"]'))

    // The close request's helper can miss its time limit on a busy machine; asking twice opens the same prompt.
    await waitFor(() => t.requestClose(win).then(() => true), { timeoutMs: 60000, what: 'a close request' })
    await waitFor(() => app.execute("return document.getElementById('save-changes-title')?.textContent === 'Save changes?'"), {
      what: 'the save-changes prompt',
    })
    await press(t, win, 'ctrl+backslash')
    // Room for a layout switch to render, had the key gone through.
    await app.executeAsync('const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => done(true)), 500)')
    assert.equal(await layout(app), 'vertical')

    await app.execute("[...document.querySelectorAll('[role=dialog] button')].find((b) => b.textContent.trim() === 'Cancel').click()")
    await waitFor(() => app.execute("return !document.getElementById('save-changes-title')"), { what: 'the prompt to close' })
    await press(t, win, 'ctrl+backslash')
    await waitFor(async () => (await layout(app)) === 'horizontal', { what: 'the horizontal layout' })
  })
})

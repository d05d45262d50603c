// Share in the real program: the shell refuses its own clipboard command, and the engine's copy still puts the
// link on the system clipboard, within the click.
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { waitFor, withDesktop } from './harness.mjs'
import { onEachBackend, pageText, paneShows, paneText, press } from './ui-support.mjs'
import { replacePane, typeInto } from './preview-support.mjs'

const { decompressFromEncodedURIComponent } = createRequire(new URL('../../frontend/package.json', import.meta.url))('lz-string')
const LINK_START = '// https://tovrin-studio.github.io/tovrin-quillpane/app/#'

onEachBackend('a click on Share puts a link to the project on the clipboard', async (_, backend) => {
  await withDesktop({ backend }, async (d) => {
    const { s, win } = await d.startWithEditors()
    // A short link, which the pane it is pasted into shows whole.
    for (const [pane, text] of [['html', '<p>shared</p>'], ['css', ''], ['js', '']]) {
      await replacePane(s, pane, text)
      await paneShows(s, pane, text)
    }
    await s.click(await s.find('button[title^="Copy a link"]'))
    await waitFor(async () => /Link copied!|Could not copy link/.test(await pageText(s)), { what: 'the Share bubble' })
    assert.match(await pageText(s), /Link copied!/)

    // Pasted with the keys into the empty pane, the clipboard's text is the link.
    await typeInto(d, s, win, 'js', '// ')
    await paneShows(s, 'js', '// ')
    await press(d, win, 'ctrl+v')
    let link = ''
    await waitFor(async () => (link = (await paneText(s, 'js')).replace(/\n/g, '')).length > 3, { what: 'the pasted link' })
    assert.ok(link.startsWith(LINK_START), link)
    assert.deepEqual(JSON.parse(decompressFromEncodedURIComponent(link.slice(LINK_START.length))), { html: '<p>shared</p>', css: '', js: '' })
  })
})

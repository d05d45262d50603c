// Files the user brings, in the real program under Xvfb: read in their own encoding, opened without losing a word
// about what the panes cannot hold, saved as themselves, and never written over without asking first when
// writing would lose something (what Open left out, text that did not decode, another program's change).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { readFile, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { waitFor, withDesktop } from './harness.mjs'
import { choosePath, pageText, paneShows, press } from './ui-support.mjs'
import { WAIT, confirmSaveDialog, htmlLine, typeHtml, typeInPane } from './documents-support.mjs'

const saved = (html, css, js) =>
  ['<!DOCTYPE html>', '<html lang="en">', '<head>', '    <meta charset="UTF-8">',
    '    <meta name="viewport" content="width=device-width, initial-scale=1.0">', '    <title>Tovrin Quillpane Project</title>',
    '    <style>', css, '    </style>', '</head>', '<body>', html, '    <script>', js, '    </script>', '</body>', '</html>'].join('\n')

const GREETING = 'Caf\u00e9 na\u00efve Gr\u00fc\u00dfe'
const TEMPLATE = '<script type="text/template" id="row"><li>{{name}}</li></script>'
const FOREIGN_PAGE = [
  '<!DOCTYPE html><html lang="de"><head><meta charset="utf-8"><title>Handbuch</title>',
  '<link rel="stylesheet" href="a.css"><link rel="stylesheet" href="b.css"><script src="lib.js">setup()</script></head>',
  '<body class="manpage"><p>man page</p><script>run()</script></body></html>',
].join('\n')
const LEFT_OUT = '2 stylesheet links, 1 script file with code inside it, the title, the attributes of <html> and the attributes of <body>'

const utf16le = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')])
// What another program does to the file: here a shell that writes it.
const writtenElsewhere = (t, path, text) => promisify(execFile)('/bin/sh', ['-c', 'printf %s "$1" > "$2"', 'sh', text, path], { env: t.env })

const shows = (s, text, what) => waitFor(async () => (await pageText(s)).includes(text), { what })

const clickLabelled = (s, label) =>
  s.execute('[...document.querySelectorAll("button")].find((b) => b.textContent === arguments[0]).click()', [label])
const questionGone = (s, title) => waitFor(async () => !(await pageText(s)).includes(title), { what: 'the question to go' })

// Starts the program with `name` holding `bytes` on its command line; done once the title names it.
async function startWith(t, name, bytes) {
  const file = join(t.home, name)
  await writeFile(file, bytes)
  const { s, win } = await t.startWithEditors({ args: [file] })
  await waitFor(async () => (await s.title()) === `Tovrin Quillpane \u2014 ${name}`, { ...WAIT, what: 'the opened file' })
  return { s, win, file }
}

// Opens `name` holding `bytes` through the open dialog, as a user picks it; gives its path.
async function openPicked(t, win, name, bytes) {
  const file = join(t.home, name)
  await writeFile(file, bytes)
  await press(t, win, 'ctrl+o')
  await choosePath(t, 'Open File', file, 'ctrl+l')
  return file
}

test('a page in ISO-8859-1 and a file in UTF-16 read as written; bytes that are not text are said, and Save asks before writing over them', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await startWith(t, 'latin.html', Buffer.from(`<html><head><meta charset="iso-8859-1"></head><body><p>${GREETING}</p></body></html>`, 'latin1'))
    await paneShows(s, 'html', `<p>${GREETING}</p>`)

    await openPicked(t, win, 'wide.html', utf16le(`<p>${GREETING} &amp; <b>fett</b></p>`))
    await paneShows(s, 'html', `<p>${GREETING} &amp; <b>fett</b></p>`)

    const bytes = Buffer.from([0x6f, 0x6b, 0x20, 0xff, 0xfe, 0x21])
    const broken = await openPicked(t, win, 'broken.txt', bytes)
    await shows(s, 'broken.txt: part of it is not readable as UTF-8 and shows as \uFFFD. Save asks before writing over the file.', 'the notice')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over broken.txt?', 'the question')
    assert.match(await pageText(s), /Part of it is not readable as UTF-8 and shows as \uFFFD; saving here writes that in place of the original text\./)
    await clickLabelled(s, 'Cancel')
    await questionGone(s, 'Save over broken.txt?')
    assert.deepEqual(await readFile(broken), bytes)
  })
})

test('a page\u2019s head and body attributes: Open says what the panes leave out, and Save asks first, Enter taking Save As', async () => {
  await withDesktop({}, async (t) => {
    const original = Buffer.from(FOREIGN_PAGE)
    const { s, win, file } = await startWith(t, 'page.html', original)
    await shows(s, `page.html: it opened without ${LEFT_OUT}, which the editors do not hold. Save asks before writing over the file.`, 'the notice')
    await typeHtml(t, s, win, 'edited')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over page.html?', 'the question')
    assert.ok((await pageText(s)).includes(`It opened without ${LEFT_OUT}, which the editors do not hold; saving here removes them from the file.`))
    await press(t, win, 'Return')
    const copy = join(t.home, 'copy.html')
    await choosePath(t, 'Save File', copy)
    await waitFor(async () => (await readFile(copy, 'utf8').catch(() => '')) !== '', { what: 'the copy' })
    assert.equal(await readFile(copy, 'utf8'), saved('edited', '', 'run()'))
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 copy.html', { what: 'the copy as the document' })
    assert.deepEqual(await readFile(file), original)
  })
})

// A head script and attributes of <style> and <script> that the panes' bare elements cannot carry.
const HEAD_PAGE = '<html><head><style media="print">p { color: gray }</style><script>init()</script></head><body><p>x</p><script type="module" async>run()</script></body></html>'
const HEAD_LEFT_OUT = 'the place of 1 script in <head> (it runs at the end of <body>), the attributes of 1 <style> (media) and the attributes of 1 <script> (type="module", async)'

test('a head\u2019s script and the attributes of <style> and <script>: Open says the panes do not hold them, and Save asks first', async () => {
  await withDesktop({}, async (t) => {
    const { s, win, file } = await startWith(t, 'head.html', HEAD_PAGE)
    await shows(s, `head.html: it opened without ${HEAD_LEFT_OUT}, which the editors do not hold. Save asks before writing over the file.`, 'the notice')
    await paneShows(s, 'js', 'init()\n\nrun()')
    await typeHtml(t, s, win, 'edited')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over head.html?', 'the question')
    assert.ok((await pageText(s)).includes(`It opened without ${HEAD_LEFT_OUT}, which the editors do not hold; saving here removes them from the file.`))
    await clickLabelled(s, 'Cancel')
    await questionGone(s, 'Save over head.html?')
    assert.equal(await readFile(file, 'utf8'), HEAD_PAGE)
  })
})

test('a script element of a type that does not run stays in the HTML pane, in its place; the JS pane holds what runs', async () => {
  await withDesktop({}, async (t) => {
    const { s } = await startWith(t, 'demo.html',
      `<body><ul id="list"></ul>${TEMPLATE}<script type="application/json" id="data">{"a":1}</script><script type="module">run()</script></body>`)
    // The editor wraps a long line onto view lines of its own.
    const markup = `<ul id="list"></ul>${TEMPLATE}<script type="application/json" id="data">{"a":1}</script>`
    await waitFor(async () => (await htmlLine(s)) === markup, { what: 'the markup in the HTML pane' })
      .catch(async (e) => assert.fail(`${e.message}; it held ${JSON.stringify(await htmlLine(s))}`))
    await paneShows(s, 'js', 'run()')
  })
})

test('a stylesheet saves as itself; panes it cannot hold go to an HTML page beside it', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await t.startWithEditors()
    const sheet = await openPicked(t, win, 'nature.css', 'body { margin: 0 }')
    await paneShows(s, 'css', 'body { margin: 0 }')
    await typeInPane(t, s, win, 'css', 'main-edited')
    await press(t, win, 'ctrl+s')
    await waitFor(async () => (await readFile(sheet, 'utf8')) === 'main-edited', { what: 'the stylesheet written back' })
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 nature.css', { what: 'the saved title' })

    await typeHtml(t, s, win, 'some markup')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save nature.css as a page?', 'the form question')
    await press(t, win, 'Return')
    await confirmSaveDialog(t)
    const beside = join(t.home, 'nature.html')
    await waitFor(async () => (await readFile(beside, 'utf8').catch(() => '')) !== '', { what: 'the page beside it' })
    assert.equal(await readFile(beside, 'utf8'), saved('some markup', 'main-edited', ''))
    assert.equal(await readFile(sheet, 'utf8'), 'main-edited')
  })
})

test('a stylesheet is read in the charset its @charset names, and saved so that it reads the same again', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await t.startWithEditors()
    const css = `@charset "iso-8859-1";\nb::after { content: "${GREETING}" }`
    const sheet = await openPicked(t, win, 'latin.css', Buffer.from(css, 'latin1'))
    await paneShows(s, 'css', css)
    assert.doesNotMatch(await pageText(s), /not readable/)
    await press(t, win, 'ctrl+s')
    // Written as UTF-8, with the mark that every reader takes over the rule.
    const written = Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(css)])
    await waitFor(async () => (await readFile(sheet)).equals(written), { what: 'the stylesheet written back' })
    await openPicked(t, win, 'again.css', await readFile(sheet))
    await waitFor(async () => (await s.title()) === 'Tovrin Quillpane \u2014 again.css', { what: 'the copy opened' })
    await paneShows(s, 'css', css)
  })
})

test('a file another program changed since it was read or written: Save asks; Cancel keeps that change, Replace File writes over it', async () => {
  await withDesktop({}, async (t) => {
    const { s, win } = await t.startWithEditors()
    const page = await openPicked(t, win, 'notes.html', '<p>notes</p>')
    await paneShows(s, 'html', '<p>notes</p>')
    await writtenElsewhere(t, page, '<p>changed elsewhere</p>')
    await typeHtml(t, s, win, 'mine')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over notes.html?', 'the question')
    assert.match(await pageText(s), /Another program has changed the file since it was last opened or saved here; saving here replaces that change\./)
    await clickLabelled(s, 'Cancel')
    await questionGone(s, 'Save over notes.html?')
    assert.equal(await readFile(page, 'utf8'), '<p>changed elsewhere</p>')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over notes.html?', 'the question again')
    await clickLabelled(s, 'Replace File')
    await waitFor(async () => (await readFile(page, 'utf8')) === saved('mine', '', ''), { what: 'the write over the change' })

    // Written by the program, the file is known again: the next change elsewhere is asked about too.
    await writtenElsewhere(t, page, '<p>again</p>')
    await press(t, win, 'ctrl+s')
    await shows(s, 'Save over notes.html?', 'the question after a save')
    await clickLabelled(s, 'Cancel')
    await questionGone(s, 'Save over notes.html?')
    assert.equal(await readFile(page, 'utf8'), '<p>again</p>')
  })
})

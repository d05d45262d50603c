import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell, removeFakeShell, type FakeShell } from './fakeShell'
import type { SaveAnswer } from './fileService'
import { CSS_PLACEHOLDER_HTML, JS_PLACEHOLDER_HTML, TEXT_FILE_CSS, buildSavedHtml, fileForm } from './savedDocument'

// Rendering and module loads can take seconds on a busy machine; these tests assert no timing.
vi.setConfig({ testTimeout: 60_000 })

type Modules = {
  desktop: typeof import('./desktop')
  service: typeof import('./fileService')
}

// The desktop answer and the chosen service are cached for the page's life, so each test loads afresh.
async function load(): Promise<Modules> {
  vi.resetModules()
  // Fresh modules have no edition until the stand-in's is installed again.
  await import('../boot/testing')
  return { desktop: await import('./desktop'), service: await import('./fileService') }
}

// The first load of these modules transforms them, which can take long on a busy machine; later
// fresh loads after resetModules reuse that work.
beforeAll(async () => {
  await Promise.all([import('./desktop'), import('./fileService'), import('../host/core'), import('../host/dialog'), import('../host/fs')])
}, 120_000)

afterEach(removeFakeShell)

describe('desktop tests', () => {
  it('gives false everywhere in a plain browser', async () => {
    const { desktop, service } = await load()
    expect(desktop.isDesktopShell()).toBe(false)
    expect(await desktop.detectDesktop()).toBe(false)
    expect((await service.getFileService()).isDesktop).toBe(false)
    expect(desktop.isDesktopFileOpen('/x.html')).toBe(false)
  })

  it('answers from the global object before detection and from the cache after it', async () => {
    installFakeShell()
    const { desktop } = await load()
    expect(desktop.isDesktopShell()).toBe(true)
    expect(await desktop.detectDesktop()).toBe(true)
    removeFakeShell()
    expect(desktop.isDesktopShell()).toBe(true)
  })

  it('with the global present but the shell saying no: the synchronous test is true, the service the stub', async () => {
    installFakeShell({ desktop: false })
    const { desktop, service } = await load()
    expect(await desktop.detectDesktop()).toBe(false)
    expect(desktop.isDesktopShell()).toBe(true)
    expect(await service.getFileService()).toBe(service.BrowserFileService)
  })

  it.each([
    [null, false],
    ['', false],
    ['/home/u/a.html', true],
  ])('isDesktopFileOpen(%j) in the shell is %j', async (path, open) => {
    installFakeShell()
    const { desktop } = await load()
    expect(desktop.isDesktopFileOpen(path)).toBe(open)
  })
})

describe('the browser stub', () => {
  it('does nothing and gives null or false', async () => {
    const { service } = await load()
    const stub = await service.getFileService()
    expect([await stub.openProject(), await stub.saveProject('a', 'b', 'c', '/p'), await stub.saveProjectAs('a', 'b', 'c'), await stub.exportZip(new Blob(), 'x')]).toEqual([null, null, null, false])
  })
})

describe('the desktop file service', () => {
  let shell: FakeShell
  let files: import('./fileService').FileService
  let service: Modules['service']
  const commands = () => shell.calls.map((call) => call.cmd)
  // An open whose content the editors take: the file is known from then on as it was read.
  const openIntoEditors = async () => {
    const opened = (await files.openProject())!
    ;(await import('./knownFiles')).noteKnownFile(opened.filePath, opened.known)
  }

  beforeEach(async () => {
    shell = installFakeShell()
    ;({ service } = await load())
    files = await service.getFileService()
    expect(files.isDesktop).toBe(true)
  })

  it('opens a picked file with the web-project filter and splits it by extension', async () => {
    shell.files.set('/home/u/notes.TXT', 'a<b')
    shell.dialogAnswers.push('/home/u/notes.TXT')
    expect(await files.openProject()).toMatchObject({ html: '<pre class="text-file">a&lt;b</pre>', js: '', filePath: '/home/u/notes.TXT' })
    expect(shell.calls[0]).toEqual({
      cmd: 'plugin:dialog|open',
      args: { options: { multiple: false, filters: [{ name: 'Web project files', extensions: ['html', 'htm', 'txt', 'css', 'js', 'md'] }] } },
    })
  })

  it('gives null for a cancelled open dialog or an empty handed-over path, reading nothing', async () => {
    expect(await files.openProject()).toBeNull()
    expect(await files.openProject('')).toBeNull()
    expect(commands()).toEqual(['plugin:dialog|open'])
  })

  it('reads a handed-over path with the same file-system read as a picked one, so both give the same file', async () => {
    const path = '/srv/site/index.html'
    shell.files.set(path, '<body><p>hi</p></body>')
    shell.handOver(path)
    const handed = await files.openProject(path)
    shell.dialogAnswers.push(path)
    const picked = await files.openProject()
    expect(handed).toEqual({
      html: '<p>hi</p>', css: '', js: '', filePath: path, leftOut: [], undecodable: null,
      known: { size: 22, sha256: expect.stringMatching(/^[0-9a-f]{64}$/), leftOut: [], undecodable: null },
    })
    expect(picked).toEqual(handed)
    expect(shell.calls.filter((call) => call.cmd !== 'plugin:dialog|open')).toEqual([
      { cmd: 'plugin:fs|read_file', args: { path } },
      { cmd: 'plugin:fs|read_file', args: { path } },
    ])
  })

  it('lets a failed read reach the caller', async () => {
    shell.handOver('/home/u/gone.html')
    await expect(files.openProject('/home/u/gone.html')).rejects.toBe('No such file or directory (os error 2)')
    await expect(files.openProject('/home/u/never-handed.html')).rejects.toBe('forbidden path: /home/u/never-handed.html')
  })

  it('saves a picked HTML file in place without a dialog', async () => {
    shell.files.set('/home/u/a.html', 'old')
    shell.dialogAnswers.push('/home/u/a.html')
    await files.openProject()
    expect(await files.saveProject('<p>x</p>', 'c', 'j', '/home/u/a.html')).toBe('/home/u/a.html')
    expect(shell.files.get('/home/u/a.html')).toBe(buildSavedHtml('<p>x</p>', 'c', 'j'))
    // The file is read again first: a change another program made meanwhile would be asked about.
    expect(commands()).toEqual(['plugin:dialog|open', 'plugin:fs|read_file', 'plugin:fs|read_file', 'plugin:fs|write_text_file'])
  })

  it('a handed-over HTML file is confirmed in the dialog once, then saved in place', async () => {
    const path = '/home/u/a.html'
    shell.files.set(path, '<p>original</p>')
    shell.handOver(path)
    await files.openProject(path)
    shell.calls.length = 0

    expect(await files.saveProject('h', 'c', 'j', path)).toBeNull()
    expect(shell.calls.at(-1)).toEqual({ cmd: 'plugin:dialog|save', args: { options: { filters: [{ name: 'HTML files', extensions: ['html', 'htm'] }], defaultPath: path } } })
    expect(shell.files.get(path)).toBe('<p>original</p>')

    shell.dialogAnswers.push(path)
    expect(await files.saveProject('h', 'c', 'j', path)).toBe(path)
    expect(shell.files.get(path)).toBe(buildSavedHtml('h', 'c', 'j'))
    shell.calls.length = 0
    expect(await files.saveProject('h2', 'c', 'j', path)).toBe(path)
    expect(commands()).toEqual(['plugin:fs|read_file', 'plugin:fs|write_text_file'])
  })

  // [case, its path, its text, the panes as opened and edited, what Save writes back]
  it.each([
    ['a stylesheet gets its CSS pane', '/home/u/style.css', 'a{}', { css: 'a{color:red}' }, 'a{color:red}'],
    ['a script gets its JS pane', '/home/u/app.JS', 'go()', { js: 'go(1)' }, 'go(1)'],
    ['a text file gets the text of its pre element, unescaped, line breaks as typed', '/home/u/notes.txt', 'a < b\r\n& c',
      { html: '<pre class="text-file">a &lt; b\r\n&amp; c &gt; d &#233;&eacute;</pre>' }, 'a < b\r\n& c > d \u00e9\u00e9'],
    ['a Markdown file the same, with its first line break', '/home/u/README.md', '\n# T', {}, '\n# T'],
  ])('Save writes an opened file in its own form: %s', async (_case, path, text, edits, written) => {
    shell.files.set(path, text)
    shell.dialogAnswers.push(path)
    const opened = (await files.openProject())!
    const panes = { ...opened, ...edits }
    const ask = vi.fn()
    expect(await files.saveProject(panes.html, panes.css, panes.js, path, ask)).toBe(path)
    expect(shell.files.get(path)).toBe(written)
    expect(ask).not.toHaveBeenCalled()
  })

  // [case, its path, the panes that hold more than it keeps]
  it.each([
    ['a stylesheet with markup', '/home/u/style.css', { html: '<p>mine</p>', css: 'a{}', js: '' }],
    ['a stylesheet with script', '/home/u/style.css', { html: CSS_PLACEHOLDER_HTML, css: 'a{}', js: 'x()' }],
    ['a script with CSS', '/home/u/app.js', { html: JS_PLACEHOLDER_HTML, css: 'a{}', js: 'x()' }],
    ['a text file whose pre holds markup', '/home/u/n.txt', { html: '<pre class="text-file">a<b>b</b></pre>', css: TEXT_FILE_CSS, js: '' }],
    ['a text file with more beside its pre', '/home/u/n.md', { html: '<h1>x</h1><pre class="text-file">a</pre>', css: TEXT_FILE_CSS, js: '' }],
    ['a text file with its stylesheet changed', '/home/u/n.md', { html: '<pre class="text-file">a</pre>', css: 'pre{}', js: '' }],
  ])('Save asks before %s loses a pane, and offers an HTML page beside it', async (_case, path, panes) => {
    shell.files.set(path, 'original')
    shell.dialogAnswers.push(path)
    await files.openProject()
    const ask = vi.fn(async (): Promise<SaveAnswer> => 'cancel')
    expect(await files.saveProject(panes.html, panes.css, panes.js, path, ask)).toBeNull()
    expect(ask).toHaveBeenCalledWith({ kind: 'form', path, form: fileForm(path) })
    expect(shell.files.get(path)).toBe('original')

    const page = path.replace(/\.\w+$/, '.html')
    ask.mockImplementation(async () => 'saveAs')
    shell.dialogAnswers.push(page)
    shell.calls.length = 0
    expect(await files.saveProject(panes.html, panes.css, panes.js, path, ask)).toBe(page)
    expect(shell.calls[0].args).toEqual({ options: { filters: [{ name: 'HTML files', extensions: ['html', 'htm'] }], defaultPath: page } })
    expect(shell.files.get(page)).toBe(buildSavedHtml(panes.html, panes.css, panes.js))
    expect(shell.files.get(path)).toBe('original')
  })

  it('a handed-over stylesheet is confirmed once in a dialog for stylesheets', async () => {
    const path = '/home/u/style.css'
    shell.files.set(path, 'a{}')
    shell.handOver(path)
    await files.openProject(path)
    shell.dialogAnswers.push(path)
    expect(await files.saveProject(CSS_PLACEHOLDER_HTML, 'b{}', '', path)).toBe(path)
    expect(shell.calls.at(-1)?.cmd).toBe('plugin:fs|write_text_file')
    expect(shell.calls.find((call) => call.cmd === 'plugin:dialog|save')?.args).toEqual({ options: { filters: [{ name: 'CSS files', extensions: ['css'] }], defaultPath: path } })
    expect(shell.files.get(path)).toBe('b{}')
  })

  describe('Save in place of a file that holds more than the editors asks first', () => {
    const page = '<html><head><title>T</title><link rel="stylesheet" href="s.css"></head><body class="b"><p>x</p></body></html>'
    // [case, the file's bytes, what happens to it before Save, the question]
    it.each([
      ['a page whose head and body attributes the panes left out', page, null,
        { leftOut: ['1 stylesheet link', 'the title', 'the attributes of <body>'], undecodable: null, changedOnDisk: false }],
      ['text that did not decode', new Uint8Array([0x3c, 0x70, 0x3e, 0xff, 0x3c, 0x2f, 0x70, 0x3e]), null,
        { leftOut: [], undecodable: 'utf-8', changedOnDisk: false }],
      ['a file another program changed since it was read', '<p>x</p>', '<p>changed elsewhere</p>',
        { leftOut: [], undecodable: null, changedOnDisk: true }],
    ])('%s', async (_case, bytes, changed, expected) => {
      const path = '/home/u/page.html'
      shell.files.set(path, bytes)
      shell.dialogAnswers.push(path)
      await openIntoEditors()
      if (changed !== null) shell.files.set(path, changed)
      const before = shell.files.get(path)
      const question = { kind: 'overwrite', path, ...expected }

      const ask = vi.fn(async (): Promise<SaveAnswer> => 'cancel')
      expect(await files.saveProject('<p>y</p>', '', '', path, ask)).toBeNull()
      expect(ask).toHaveBeenCalledWith(question)
      // Without anyone to ask, nothing is written either.
      expect(await files.saveProject('<p>y</p>', '', '', path)).toBeNull()
      expect(shell.files.get(path)).toBe(before)

      ask.mockImplementation(async () => 'saveAs')
      shell.dialogAnswers.push('/home/u/page-edited.html')
      expect(await files.saveProject('<p>y</p>', '', '', path, ask)).toBe('/home/u/page-edited.html')
      expect(shell.calls.filter((call) => call.cmd === 'plugin:dialog|save').at(-1)?.args).toMatchObject({ options: { defaultPath: '/home/u/page-edited.html' } })
      expect(shell.files.get(path)).toBe(before)

      ask.mockImplementation(async () => 'replace')
      expect(await files.saveProject('<p>y</p>', '', '', path, ask)).toBe(path)
      expect(shell.files.get(path)).toBe(buildSavedHtml('<p>y</p>', '', ''))
      // The file now holds what the editors hold: the next Save writes at once.
      ask.mockClear()
      expect(await files.saveProject('<p>z</p>', '', '', path, ask)).toBe(path)
      expect(ask).not.toHaveBeenCalled()
    })

    it('a change elsewhere is still seen after another file was read meanwhile (an open the user called off)', async () => {
      shell.files.set('/home/u/a.html', '<p>a</p>')
      shell.files.set('/home/u/b.html', '<p>b</p>')
      shell.dialogAnswers.push('/home/u/a.html', '/home/u/b.html')
      await openIntoEditors()
      await files.openProject()
      shell.files.set('/home/u/a.html', '<p>changed</p>')
      const ask = vi.fn(async (): Promise<SaveAnswer> => 'cancel')
      expect(await files.saveProject('<p>y</p>', '', '', '/home/u/a.html', ask)).toBeNull()
      expect(ask).toHaveBeenCalledWith({ kind: 'overwrite', path: '/home/u/a.html', leftOut: [], undecodable: null, changedOnDisk: true })
    })

    it('a page the program saved itself, read again after a restart, asks nothing', async () => {
      const path = '/home/u/mine.html'
      shell.files.set(path, buildSavedHtml('<p>x</p>', 'p{}', 'go()'))
      shell.dialogAnswers.push(path)
      await files.openProject()
      // A fresh service knows nothing of the file: it reads it to find out what writing over it would lose.
      const fresh = await service.createDesktopFileService()
      const ask = vi.fn()
      shell.dialogAnswers.push(path)
      expect(await fresh.saveProject('<p>y</p>', '', '', path, ask)).toBe(path)
      expect(ask).not.toHaveBeenCalled()
    })
  })

  it('Save without a path and Save As ask with "project.html"; a cancel gives null', async () => {
    expect(await files.saveProject('h', 'c', 'j', null)).toBeNull()
    expect(await files.saveProjectAs('h', 'c', 'j')).toBeNull()
    expect(shell.calls.map((call) => (call.args.options as { defaultPath: string }).defaultPath)).toEqual(['project.html', 'project.html'])
  })

  it('lets a refused write reach the caller', async () => {
    shell.invoke.mockImplementationOnce(async () => '/home/u/x.html').mockImplementationOnce(async () => {
      throw 'No space left on device (os error 28)'
    })
    await expect(files.saveProjectAs('h', 'c', 'j')).rejects.toBe('No space left on device (os error 28)')
  })

  it.each([
    ['quillpane-project.zip', 'quillpane-project.zip'],
    ['quillpane-project', 'quillpane-project.zip'],
    ['archive.ZIP', 'archive.ZIP.zip'],
  ])('exports %j with the suggested name %j', async (name, suggested) => {
    shell.dialogAnswers.push('/home/u/out.zip')
    const blob = new Blob(['PK\u0003\u0004'])
    Object.defineProperty(blob, 'arrayBuffer', { value: async () => new TextEncoder().encode('PK\u0003\u0004').buffer })
    expect(await files.exportZip(blob, name)).toBe(true)
    expect(shell.calls[0].args).toEqual({ options: { filters: [{ name: 'ZIP archive', extensions: ['zip'] }], defaultPath: suggested } })
    expect(shell.files.get('/home/u/out.zip')).toBe('PK\u0003\u0004')
  })

  it('gives false for a cancelled export dialog', async () => {
    expect(await files.exportZip(new Blob(), 'x.zip')).toBe(false)
    expect(commands()).toEqual(['plugin:dialog|save'])
  })
})

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell, removeFakeShell, type FakeShell } from './fakeShell'
import { buildSavedHtml } from './savedDocument'

// Rendering and module loads can take seconds on a busy machine; these tests assert no timing.
vi.setConfig({ testTimeout: 60_000 })

type Modules = {
  desktop: typeof import('./desktop')
  service: typeof import('./fileService')
}

// The desktop answer and the chosen service are cached for the page's life, so each test loads afresh.
async function load(): Promise<Modules> {
  vi.resetModules()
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
  const commands = () => shell.calls.map((call) => call.cmd)

  beforeEach(async () => {
    shell = installFakeShell()
    const { service } = await load()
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
    expect(handed).toEqual({ html: '<p>hi</p>', css: '', js: '', filePath: path })
    expect(picked).toEqual(handed)
    expect(shell.calls.filter((call) => call.cmd !== 'plugin:dialog|open')).toEqual([
      { cmd: 'plugin:fs|read_text_file', args: { path } },
      { cmd: 'plugin:fs|read_text_file', args: { path } },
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
    expect(commands()).toEqual(['plugin:dialog|open', 'plugin:fs|read_text_file', 'plugin:fs|write_text_file'])
  })

  // [case, how the file came, its path, the save dialog's suggested path]
  it.each([
    ['a handed-over HTML file is confirmed in the dialog once', 'handed', '/home/u/a.html', '/home/u/a.html'],
    ['an opened stylesheet gets an HTML name', 'picked', '/home/u/style.css', '/home/u/style.html'],
    ['an opened script gets an HTML name', 'picked', '/home/u/app.JS', '/home/u/app.html'],
    ['a handed-over Markdown file gets an HTML name', 'handed', '/home/u/README.md', '/home/u/README.html'],
  ])('%s', async (_case, how, path, suggestion) => {
    shell.files.set(path, 'original')
    if (how === 'picked') shell.dialogAnswers.push(path)
    else shell.handOver(path)
    await files.openProject(how === 'picked' ? undefined : path)
    shell.calls.length = 0

    expect(await files.saveProject('h', 'c', 'j', path)).toBeNull()
    expect(shell.calls).toEqual([{ cmd: 'plugin:dialog|save', args: { options: { filters: [{ name: 'HTML files', extensions: ['html', 'htm'] }], defaultPath: suggestion } } }])
    expect(shell.files.get(path)).toBe('original')

    shell.dialogAnswers.push(suggestion)
    expect(await files.saveProject('h', 'c', 'j', path)).toBe(suggestion)
    expect(shell.files.get(suggestion)).toBe(buildSavedHtml('h', 'c', 'j'))
    // Once chosen in the dialog, the path is saved in place.
    shell.calls.length = 0
    expect(await files.saveProject('h2', 'c', 'j', suggestion)).toBe(suggestion)
    expect(commands()).toEqual(['plugin:fs|write_text_file'])
  })

  it('writes a stylesheet path with HTML only when the user picks that very name', async () => {
    shell.files.set('/home/u/style.css', 'original')
    shell.dialogAnswers.push('/home/u/style.css', '/home/u/style.css')
    await files.openProject()
    expect(await files.saveProject('h', 'c', 'j', '/home/u/style.css')).toBe('/home/u/style.css')
    expect(shell.files.get('/home/u/style.css')).toBe(buildSavedHtml('h', 'c', 'j'))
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

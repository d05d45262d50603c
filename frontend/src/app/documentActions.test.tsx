import { act, cleanup, renderHook } from '@testing-library/react'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell, removeFakeShell, type FakeShell } from '../files/fakeShell'
import { buildSavedHtml } from '../files/savedDocument'

// Rendering and module loads can take seconds on a busy machine; these tests assert no timing.
vi.setConfig({ testTimeout: 60_000 })

vi.mock('file-saver', () => ({ saveAs: vi.fn() }))

// Fresh modules per test: the file service and the desktop answer are cached for a page's life.
async function loadPage() {
  vi.resetModules()
  // Fresh modules have no edition until the stand-in's is installed again.
  await import('../boot/testing')
  const { useAppStore } = await import('../store')
  const actions = await import('./documentActions')
  const { useWindowTitle } = await import('./useWindowTitle')
  const { saveAs } = await import('file-saver')
  return { useAppStore, ...actions, useWindowTitle, saveAs: vi.mocked(saveAs), state: () => useAppStore.getState() }
}

const recent = () => JSON.parse(localStorage.getItem('quillpane_recent_files') ?? '[]') as string[]
const lib = { id: 'gsap', name: 'GSAP', category: 'js' as const, version: '3', tag: '<script></script>' }
let shell: FakeShell

// The first load of these modules transforms them, which can take long on a busy machine; later
// fresh loads after resetModules reuse that work.
beforeAll(async () => {
  await Promise.all([import('../store'), import('./documentActions'), import('./useWindowTitle')])
}, 120_000)

beforeEach(() => {
  localStorage.clear()
  document.title = 'Page'
  shell = installFakeShell()
})
afterEach(() => {
  cleanup()
  removeFakeShell()
})

describe('Open', () => {
  it('replaces the texts, clears the libraries and dirty flag, keeps the fonts, remembers the file', async () => {
    const page = await loadPage()
    page.useAppStore.setState({ activeLibraries: [lib], fontPairingId: 'classic', isDirty: true })
    const version = page.state().projectVersion
    shell.files.set('/home/u/site/a.html', '<style>p{}</style><p>file</p><script>go()</script>')
    shell.dialogAnswers.push('/home/u/site/a.html')
    await page.openDocument()
    const s = page.state()
    expect([s.htmlCode, s.cssCode, s.jsCode, s.activeLibraries, s.fontPairingId, s.isDirty]).toEqual(['<p>file</p>', 'p{}', 'go()', [], 'classic', false])
    expect(s.currentFilePath).toBe('/home/u/site/a.html')
    expect(s.projectVersion).toBeGreaterThan(version)
    expect(recent()).toEqual(['/home/u/site/a.html'])
  })

  it.each([
    ['a cancelled dialog', undefined],
    ['an empty handed-over path', ''],
  ])('%s changes nothing', async (_case, path) => {
    const page = await loadPage()
    const before = page.state()
    await page.openDocument(path)
    expect(page.state()).toBe(before)
    expect(recent()).toEqual([])
  })

  it('opens a handed-over path through the file system, as a picked one', async () => {
    const page = await loadPage()
    shell.files.set('/home/u/notes.md', '# hi')
    shell.handOver('/home/u/notes.md')
    await page.openDocument('/home/u/notes.md')
    expect(page.state().htmlCode).toBe('<pre class="text-file"># hi</pre>')
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:fs|read_file'])
  })

  it('stores the project being left, with the keys typed last, before a handed-over file replaces it', async () => {
    const page = await loadPage()
    const { registerPendingEdit } = await import('../editor/pendingEdits')
    page.useAppStore.setState({ htmlCode: '<p>typ</p>', isDirty: true })
    const drop = registerPendingEdit(() => page.state().setCode('html', '<p>typed</p>'))
    shell.files.set('/home/u/a.html', '<p>file</p>')
    shell.handOver('/home/u/a.html')
    await page.openDocument('/home/u/a.html')
    drop()
    expect(page.state().htmlCode).toBe('<p>file</p>')
    expect(JSON.parse(localStorage.getItem('quorvell_project_default')!)).toMatchObject({ htmlCode: '<p>typed</p>', fontPairingId: null })
  })

  it('asks before an opened file\u2019s unsaved edits go; Cancel keeps them, Don\u2019t Save opens the other file', async () => {
    const page = await loadPage()
    const { answerSavePrompt } = await import('../projects/leave')
    shell.files.set('/home/u/a.html', '<p>a</p>')
    shell.files.set('/home/u/b.html', '<p>b</p>')
    shell.handOver('/home/u/a.html', '/home/u/b.html')
    await page.openDocument('/home/u/a.html')
    page.state().setCode('html', '<p>a edited</p>')
    for (const [choice, shown] of [['cancel', '<p>a edited</p>'], ['discard', '<p>b</p>']] as const) {
      const opening = page.openDocument('/home/u/b.html')
      await vi.waitFor(() => expect(page.state().savePrompt).toEqual({ question: 'Save before opening the file?', reason: null }))
      answerSavePrompt(choice)
      await opening
      expect([page.state().htmlCode, page.state().savePrompt]).toEqual([shown, null])
    }
    expect(recent()).toEqual(['/home/u/b.html', '/home/u/a.html'])
    expect(localStorage.getItem('quorvell_project_default')).not.toContain('a edited')
  })

  it('leaves everything as it was when the read fails', async () => {
    const page = await loadPage()
    const before = page.state()
    shell.handOver('/home/u/missing.html')
    await expect(page.openDocument('/home/u/missing.html')).rejects.toBe('No such file or directory (os error 2)')
    expect(page.state()).toBe(before)
  })
})

describe('Save and Save As in the desktop shell', () => {
  it('Save without a file asks; a cancel gives false and changes nothing', async () => {
    const page = await loadPage()
    page.useAppStore.setState({ isDirty: true })
    expect(await page.saveDocument()).toBe(false)
    expect([page.state().isDirty, page.state().currentFilePath]).toEqual([true, null])
  })

  it('Save writes the saved document, then keeps writing to that file without asking', async () => {
    const page = await loadPage()
    page.useAppStore.setState({ htmlCode: '<p>x</p>', cssCode: 'c', jsCode: 'j', isDirty: true })
    shell.dialogAnswers.push('/home/u/out.html')
    expect(await page.saveDocument()).toBe(true)
    expect(shell.files.get('/home/u/out.html')).toBe(buildSavedHtml('<p>x</p>', 'c', 'j'))
    expect([page.state().isDirty, page.state().currentFilePath, recent()]).toEqual([false, '/home/u/out.html', ['/home/u/out.html']])
    shell.calls.length = 0
    page.useAppStore.setState({ htmlCode: '<p>y</p>' })
    expect(await page.saveDocument()).toBe(true)
    // No dialog: only the look whether another program changed the file meanwhile, and the write.
    expect(shell.calls.map((c) => c.cmd)).toEqual(['plugin:fs|read_file', 'plugin:fs|write_text_file'])
  })

  it('Save right after typing writes the keys an editor has not published yet', async () => {
    const page = await loadPage()
    const { registerPendingEdit } = await import('../editor/pendingEdits')
    page.useAppStore.setState({ htmlCode: '<p>typ</p>', cssCode: 'c', jsCode: 'j', isDirty: true })
    const drop = registerPendingEdit(() => page.state().setCode('html', '<p>typed</p>'))
    shell.dialogAnswers.push('/home/u/out.html')
    expect(await page.saveDocument()).toBe(true)
    drop()
    expect(shell.files.get('/home/u/out.html')).toBe(buildSavedHtml('<p>typed</p>', 'c', 'j'))
  })

  it('a failed write rejects and leaves the path, recent files and dirty flag', async () => {
    const page = await loadPage()
    page.useAppStore.setState({ isDirty: true })
    shell.dialogAnswers.push('/home/u/out.html')
    const invoke = shell.invoke.getMockImplementation() as (cmd: string, args?: Record<string, unknown>) => Promise<unknown>
    shell.invoke.mockImplementation(async (cmd: string, args?: Record<string, unknown>) => {
      if (cmd === 'plugin:fs|write_text_file') throw 'No space left on device (os error 28)'
      return invoke(cmd, args)
    })
    await expect(page.saveDocument()).rejects.toBe('No space left on device (os error 28)')
    expect([page.state().isDirty, page.state().currentFilePath, recent()]).toEqual([true, null, []])
  })

  it('Save of a handed-over stylesheet never replaces it without a new name', async () => {
    const page = await loadPage()
    shell.files.set('/home/u/style.css', 'body{}')
    shell.handOver('/home/u/style.css')
    await page.openDocument('/home/u/style.css')
    page.useAppStore.setState({ isDirty: true })
    expect(await page.saveDocument()).toBe(false)
    expect(shell.files.get('/home/u/style.css')).toBe('body{}')
    expect(page.state().currentFilePath).toBe('/home/u/style.css')
  })

  it('Open says once what the panes left out; a file that opens whole clears it', async () => {
    const page = await loadPage()
    shell.files.set('/home/u/tty.html', '<head><title>t</title><link rel="stylesheet" href="a.css"><script src="x.js"></script></head><body class="manpage"><p>x</p></body>')
    shell.files.set('/home/u/bad.txt', new Uint8Array([0x61, 0xe9]))
    shell.files.set('/home/u/ok.html', '<p>ok</p>')
    shell.handOver('/home/u/tty.html', '/home/u/bad.txt', '/home/u/ok.html')
    await page.openDocument('/home/u/tty.html')
    expect(page.state().pageNotice).toBe(
      'tty.html: it opened without 1 stylesheet link, 1 script file, the title and the attributes of <body>, which the editors do not hold. Save asks before writing over the file.',
    )
    await page.openDocument('/home/u/bad.txt')
    expect(page.state().pageNotice).toBe('bad.txt: part of it is not readable as UTF-8 and shows as \uFFFD. Save asks before writing over the file.')
    await page.openDocument('/home/u/ok.html')
    expect(page.state().pageNotice).toBeNull()
  })

  it('Save asks in the window before it writes over what the editors do not hold; Save As is the answer Enter gives', async () => {
    const page = await loadPage()
    const { render, screen, fireEvent } = await import('@testing-library/react')
    const { SaveQuestionDialog } = await import('./saveQuestions')
    render(<SaveQuestionDialog />)
    shell.files.set('/home/u/tty.html', '<head><title>t</title></head><p>x</p>')
    shell.dialogAnswers.push('/home/u/tty.html')
    await page.openDocument()
    shell.files.set('/home/u/tty.html', '<p>changed elsewhere</p>')
    const saving = page.saveDocument()
    await screen.findByText('Save over tty.html?')
    expect(screen.getByText(/^Another program has changed the file/)).toBeTruthy()
    expect(screen.getByText(/^It opened without the title, which the editors do not hold/)).toBeTruthy()
    expect(document.activeElement?.textContent).toBe('Save As\u2026')
    fireEvent.click(screen.getByText('Cancel'))
    expect(await saving).toBe(false)
    expect(shell.files.get('/home/u/tty.html')).toBe('<p>changed elsewhere</p>')

    const replacing = page.saveDocument()
    fireEvent.click(await screen.findByText('Replace File'))
    expect(await replacing).toBe(true)
    expect(shell.files.get('/home/u/tty.html')).toBe(buildSavedHtml('<p>x</p>', '', ''))
    expect(screen.queryByText('Save over tty.html?')).toBeNull()
  })

  it('Save As always asks and then names the new file', async () => {
    const page = await loadPage()
    page.useAppStore.setState({ currentFilePath: '/home/u/a.html', isDirty: true })
    shell.dialogAnswers.push('/home/u/b.html')
    expect(await page.saveDocumentAs()).toBe(true)
    expect([page.state().currentFilePath, page.state().isDirty]).toEqual(['/home/u/b.html', false])
    expect(await page.saveDocumentAs()).toBe(false)
    expect(page.state().currentFilePath).toBe('/home/u/b.html')
  })
})

describe('the browser branches (shell global present, shell says no)', () => {
  beforeEach(() => {
    shell = installFakeShell({ desktop: false })
  })

  it('Save stores the full record of the open project and clears the dirty flag', async () => {
    const page = await loadPage()
    page.useAppStore.setState({ currentProjectId: 'p1', htmlCode: 'h', customBodyFont: 'Lora', isDirty: true })
    expect(await page.saveDocument()).toBe(true)
    expect(JSON.parse(localStorage.getItem('quorvell_project_p1')!)).toMatchObject({ htmlCode: 'h', fontPairingId: null, customBodyFont: 'Lora' })
    expect(page.state().isDirty).toBe(false)
  })

  it('Save rejects and stays dirty when storage is full', async () => {
    const page = await loadPage()
    page.useAppStore.setState({ isDirty: true })
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    await expect(page.saveDocument()).rejects.toThrow('full')
    expect(page.state().isDirty).toBe(true)
    setItem.mockRestore()
  })

  it('Save As starts a ZIP download and leaves the dirty flag; Open does nothing', async () => {
    const page = await loadPage()
    page.useAppStore.setState({ isDirty: true })
    expect(await page.saveDocumentAs()).toBe(true)
    await vi.waitFor(() => expect(page.saveAs).toHaveBeenCalledWith(expect.any(Blob), 'quillpane-project.zip'))
    expect(page.state().isDirty).toBe(true)
    await page.openDocument()
    expect(shell.calls).toEqual([])
  })
})

describe('useWindowTitle', () => {
  it('names the file and marks unsaved changes in the desktop shell', async () => {
    const page = await loadPage()
    renderHook(() => page.useWindowTitle())
    expect(document.title).toBe('Tovrin Quillpane \u2014 Untitled')
    act(() => page.useAppStore.setState({ currentFilePath: '/home/u/site/index.html' }))
    expect(document.title).toBe('Tovrin Quillpane \u2014 index.html')
    act(() => page.useAppStore.setState({ isDirty: true }))
    expect(document.title).toBe('Tovrin Quillpane \u2014 index.html *')
    act(() => page.useAppStore.setState({ isDirty: false }))
    expect(document.title).toBe('Tovrin Quillpane \u2014 index.html')
  })

  it('never touches a browser tab\u2019s title', async () => {
    removeFakeShell()
    const page = await loadPage()
    renderHook(() => page.useWindowTitle())
    act(() => page.useAppStore.setState({ isDirty: true }))
    expect(document.title).toBe('Page')
  })
})

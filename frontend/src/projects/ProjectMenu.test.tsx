import { act, cleanup, fireEvent, render, renderHook, screen, within } from '@testing-library/react'
import { compressToEncodedURIComponent } from 'lz-string'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeShell, removeFakeShell } from '../files/fakeShell'

// Rendering and module loads can take seconds on a busy machine; these tests assert no timing.
vi.setConfig({ testTimeout: 60_000 })

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null') as unknown
const rec = (htmlCode: string, fonts: object = {}) => ({ htmlCode, cssCode: `${htmlCode}-css`, jsCode: '', activeLibraries: [], ...fonts })

function seed(projects: Array<[string, string, object | null]>) {
  localStorage.setItem('quorvell_projects_index', JSON.stringify(projects.map(([id, name], i) => ({ id, name, updatedAt: i }))))
  for (const [id, , record] of projects) if (record) localStorage.setItem(`quorvell_project_${id}`, JSON.stringify(record))
}

// A fresh page: store, share session and menu, restored from the seeded storage.
async function openPage() {
  vi.resetModules()
  // Fresh modules have no edition until the stand-in's is installed again.
  await import('../boot/testing')
  const { useAppStore } = await import('../store')
  const { restoreOnStart } = await import('../app/restore')
  const session = await import('./session')
  const leave = await import('./leave')
  const { ProjectMenu } = await import('./ProjectMenu')
  restoreOnStart()
  render(<ProjectMenu />)
  const state = () => useAppStore.getState()
  const openMenu = () => fireEvent.click(screen.getByTitle(/Open a saved workspace/))
  const row = (name: string) => screen.getByText(name, { selector: 'button' }).parentElement as HTMLElement
  const menu = () => screen.queryByRole('menu')
  // The save prompt's question and reason while one is asked; the choice is given as the dialog would.
  const prompt = () => state().savePrompt
  const choose = (choice: 'saved' | 'discard' | 'cancel') => act(() => leave.answerSavePrompt(choice))
  return { state, session, openMenu, row, menu, prompt, choose }
}

// The first load of these modules transforms them, which can take long on a busy machine; later
// fresh loads after resetModules reuse that work.
beforeAll(async () => {
  await Promise.all([import('../store'), import('../app/restore'), import('./session'), import('./leave'), import('./ProjectMenu'), import('../app/documentActions')])
}, 120_000)

beforeEach(() => {
  localStorage.clear()
  window.history.replaceState(null, '', '/')
})
afterEach(() => {
  cleanup()
  vi.restoreAllMocks()
  removeFakeShell()
})

describe('the menu button and list', () => {
  it('shows the open project, the dirty dot and the count', async () => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    expect(screen.getByTitle(/Open a saved workspace/).textContent).toContain('Alpha')
    expect(screen.getByTitle('Saved')).toBeTruthy()
    act(() => page.state().setCode('html', 'x'))
    expect(screen.getByTitle('Unsaved changes')).toBeTruthy()
    page.openMenu()
    expect(screen.getByText('Projects (2/10)')).toBeTruthy()
    expect(within(page.menu()!).getAllByTitle('Load this project into the editor.').map((b) => b.textContent)).toEqual(['Alpha', 'Beta'])
  })

  it('has no delete button with a single project', async () => {
    const page = await openPage()
    page.openMenu()
    expect(screen.queryByTitle('Remove this project from your saved list.')).toBeNull()
  })

  it('disables "+ New Project" at ten projects', async () => {
    seed(Array.from({ length: 10 }, (_, i) => [`p${i}`, `P${i}`, null] as [string, string, null]))
    const page = await openPage()
    page.openMenu()
    expect(screen.getByText('Projects (10/10)')).toBeTruthy()
    expect((screen.getByText('+ New Project') as HTMLButtonElement).disabled).toBe(true)
  })
})

describe('switching', () => {
  it('stores the project left in full, loads the chosen one and closes the menu', async () => {
    seed([['a', 'Alpha', rec('a', { fontPairingId: 'classic' })], ['b', 'Beta', rec('b', { customBodyFont: 'Lora' })]])
    const page = await openPage()
    act(() => page.state().setCode('html', 'a edited'))
    page.openMenu()
    fireEvent.click(screen.getByText('Beta'))
    expect(page.menu()).toBeNull()
    expect([page.state().currentProjectId, page.state().htmlCode, page.state().customBodyFont, page.state().fontPairingId]).toEqual(['b', 'b', 'Lora', null])
    expect(stored('quorvell_project_a')).toEqual({
      htmlCode: 'a edited', cssCode: 'a-css', jsCode: '', activeLibraries: [], fontPairingId: 'classic', customHeadingFont: null, customBodyFont: null,
    })
    page.openMenu()
    fireEvent.click(screen.getByText('Alpha'))
    expect([page.state().htmlCode, page.state().fontPairingId]).toEqual(['a edited', 'classic'])
  })

  it('does nothing for the open project', async () => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    page.openMenu()
    fireEvent.click(within(page.row('Alpha')).getByText('Alpha'))
    expect(setItem).not.toHaveBeenCalled()
    expect(page.menu()).not.toBeNull()
  })

  it('shows empty panes and keeps the fonts for a project without a record', async () => {
    seed([['a', 'Alpha', rec('a', { fontPairingId: 'classic' })], ['b', 'Beta', null]])
    const page = await openPage()
    page.openMenu()
    fireEvent.click(screen.getByText('Beta'))
    expect([page.state().htmlCode, page.state().cssCode, page.state().activeLibraries, page.state().fontPairingId]).toEqual(['', '', [], 'classic'])
  })

  it('keeps a record that cannot be read as it is, says so, and asks only about edits made to its project', async () => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', null]])
    localStorage.setItem('quorvell_project_b', '{"htmlCode":"cut sh')
    const page = await openPage()
    page.openMenu()
    fireEvent.click(screen.getByText('Beta'))
    expect([page.state().currentProjectId, page.state().htmlCode]).toEqual(['b', ''])
    expect(screen.getByTitle('Not stored: Its stored record could not be read')).toBeTruthy()
    expect(page.session.closingLosesWork(page.state())).toBe(false)
    // Left unchanged, it is not stored; edited, leaving it asks, and Don't Save leaves the record alone.
    page.openMenu()
    fireEvent.click(screen.getByText('Alpha'))
    expect([page.state().currentProjectId, page.prompt(), localStorage.getItem('quorvell_project_b')]).toEqual(['a', null, '{"htmlCode":"cut sh'])
    page.openMenu()
    fireEvent.click(screen.getByText('Beta'))
    act(() => page.state().setCode('html', 'typed'))
    page.openMenu()
    fireEvent.click(screen.getByText('Alpha'))
    expect(page.prompt()).toEqual({ question: 'Save before switching projects?', reason: 'Its stored record could not be read' })
    await page.choose('discard')
    expect([page.state().currentProjectId, page.state().storeError, localStorage.getItem('quorvell_project_b')]).toEqual(['a', null, '{"htmlCode":"cut sh'])
  })

  it('asks when the project left cannot be stored: Cancel stays, Don\u2019t Save switches', async () => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    act(() => page.state().setCode('html', 'a edited'))
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    page.openMenu()
    fireEvent.click(screen.getByText('Beta'))
    expect(page.prompt()).toEqual({ question: 'Save before switching projects?', reason: 'Local storage is full' })
    expect(screen.getByTitle('Not stored: Local storage is full')).toBeTruthy()
    expect(within(page.menu()!).getByRole('alert').textContent).toBe('Not stored: Local storage is full')
    await page.choose('cancel')
    expect([page.prompt(), page.state().currentProjectId, page.state().htmlCode]).toEqual([null, 'a', 'a edited'])
    expect(page.menu()).not.toBeNull()

    fireEvent.click(screen.getByText('Beta'))
    await page.choose('discard')
    expect([page.state().currentProjectId, page.state().htmlCode, page.state().storeError]).toEqual(['b', 'b', null])
    expect(page.menu()).toBeNull()
    expect(screen.getByTitle('Saved')).toBeTruthy()
    setItem.mockRestore()
  })
})

describe('with a desktop file', () => {
  async function openFile(page: Awaited<ReturnType<typeof openPage>>) {
    installFakeShell()
    const { openDocument } = await import('../app/documentActions')
    const shell = window.__QUILLPANE__!
    vi.mocked(shell.invoke).mockImplementation(async (cmd: string) => (cmd === 'plugin:fs|read_file' ? btoa('<body>file text</body>') : null))
    await act(() => openDocument('/home/u/page.html'))
    expect(page.state().htmlCode).toBe('file text')
  }

  it('never writes an opened file\u2019s text over the project being left', async () => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    await openFile(page)
    page.openMenu()
    fireEvent.click(screen.getByText('+ New Project'))
    expect(page.prompt()).toBeNull()
    expect(stored('quorvell_project_a')).toMatchObject(rec('a'))
    expect(page.state().currentFilePath).toBeNull()
    // Back in a project, its later edits are stored when it is left.
    act(() => page.state().setCode('html', 'untitled work'))
    page.openMenu()
    fireEvent.click(screen.getByText('Beta'))
    const untitled = page.state().projects.find((p) => p.name === 'Untitled')!
    expect(stored(`quorvell_project_${untitled.id}`)).toMatchObject({ htmlCode: 'untitled work' })
  })

  // [how the switch starts, the choice, whether the editors are replaced]
  it.each<[string, (page: Awaited<ReturnType<typeof openPage>>) => void, 'saved' | 'discard' | 'cancel', boolean]>([
    ['a switch, Cancel', () => fireEvent.click(screen.getByText('Beta')), 'cancel', false],
    ['a switch, Don\u2019t Save', () => fireEvent.click(screen.getByText('Beta')), 'discard', true],
    ['New Project, Cancel', () => fireEvent.click(screen.getByText('+ New Project')), 'cancel', false],
    ['New Project, Save', () => fireEvent.click(screen.getByText('+ New Project')), 'saved', true],
    ['deleting the open project, Cancel', (page) => fireEvent.click(within(page.row('Alpha')).getByTitle('Remove this project from your saved list.')), 'cancel', false],
  ])('asks before unsaved edits of an opened file go: %s', async (_case, start, choice, replaced) => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    await openFile(page)
    act(() => page.state().setCode('html', 'file edited'))
    const before = localStorage.getItem('quorvell_projects_index')
    page.openMenu()
    start(page)
    expect(page.prompt()).toEqual({ question: 'Save before switching projects?', reason: null })
    expect(page.state().htmlCode).toBe('file edited')
    await page.choose(choice)
    expect(page.prompt()).toBeNull()
    expect(page.state().htmlCode !== 'file edited').toBe(replaced)
    expect(page.menu() === null).toBe(replaced)
    if (!replaced) expect([page.state().isDirty, localStorage.getItem('quorvell_projects_index')]).toEqual([true, before])
    // The file's text never becomes a project's record.
    for (const key of Object.keys(localStorage)) expect(localStorage.getItem(key)).not.toContain('file edited')
  })

  // [how the editors come to hold a project, the project they then hold]
  it.each<[string, (page: Awaited<ReturnType<typeof openPage>>) => void, string]>([
    ['a switch to another project', () => fireEvent.click(screen.getByText('Beta')), 'b'],
    ['the open project\u2019s own row', () => fireEvent.click(within(screen.getByRole('menu')).getByText('Alpha')), 'a'],
    ['"+ New Project"', () => fireEvent.click(screen.getByText('+ New Project')), 'new'],
  ])('after an opened file, %s makes the project the document: stored, titled, never saved over the file', async (_case, start, held) => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    await openFile(page)
    const shell = window.__QUILLPANE__!
    page.openMenu()
    start(page)
    const state = page.state()
    expect(state.htmlCode).toBe(held === 'new' ? '' : held)
    if (held !== 'new') expect(state.currentProjectId).toBe(held)
    expect([state.currentFilePath, page.menu()]).toEqual([null, null])
    act(() => page.state().setCode('html', 'project work'))
    page.session.autosaveOpenProject(page.state())
    expect(stored(`quorvell_project_${page.state().currentProjectId}`)).toMatchObject({ htmlCode: 'project work' })
    // Save asks where to write (the dialog is dismissed here) instead of writing over the file.
    const { saveDocument } = await import('../app/documentActions')
    vi.mocked(shell.invoke).mockClear()
    expect(await saveDocument()).toBe(false)
    expect(vi.mocked(shell.invoke).mock.calls.map(([cmd]) => cmd)).toEqual(['plugin:dialog|save'])
  })

  it('stores the edits of a project that was saved as a file', async () => {
    installFakeShell()
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    act(() => {
      page.state().setCurrentFilePath('/home/u/saved.html')
      page.state().setCode('html', 'a after save')
    })
    page.openMenu()
    fireEvent.click(screen.getByText('Beta'))
    expect(page.prompt()).toBeNull()
    expect(stored('quorvell_project_a')).toMatchObject({ htmlCode: 'a after save' })
  })
})

describe('new project', () => {
  it('appends "Untitled" with empty panes and the fonts of the project left, which keeps its own', async () => {
    seed([['a', 'Alpha', rec('a', { fontPairingId: 'classic' })]])
    const page = await openPage()
    page.openMenu()
    fireEvent.click(screen.getByText('+ New Project'))
    expect(page.menu()).toBeNull()
    const state = page.state()
    expect(state.projects.map((p) => p.name)).toEqual(['Alpha', 'Untitled'])
    expect(state.currentProjectId).toBe(state.projects[1].id)
    expect([state.htmlCode, state.jsCode, state.activeLibraries, state.fontPairingId]).toEqual(['', '', [], 'classic'])
    expect(stored('quorvell_project_a')).toMatchObject({ htmlCode: 'a', fontPairingId: 'classic' })
  })

  it('is stored in full a second later, so a project made from an empty one keeps the fonts after a restart', async () => {
    seed([['a', 'Alpha', { htmlCode: '', cssCode: '', jsCode: '', activeLibraries: [], fontPairingId: 'classic' }]])
    vi.useFakeTimers()
    try {
      let page = await openPage()
      const { useAutosave } = await import('../app/useAutosave')
      renderHook(() => useAutosave())
      // The second new project is made from the first, stored by then, whose content is just as empty.
      for (let i = 0; i < 2; i++) {
        page.openMenu()
        fireEvent.click(screen.getByText('+ New Project'))
        act(() => vi.advanceTimersByTime(1500))
      }
      const id = page.state().currentProjectId
      expect(stored(`quorvell_project_${id}`)).toEqual({
        htmlCode: '', cssCode: '', jsCode: '', activeLibraries: [], fontPairingId: 'classic', customHeadingFont: null, customBodyFont: null,
      })
      // The program ends without leaving the project (a kill); the next start opens the first one.
      cleanup()
      page = await openPage()
      expect([page.state().currentProjectId, page.state().fontPairingId]).toEqual(['a', 'classic'])
      act(() => page.state().clearFontPairing())
      page.openMenu()
      fireEvent.click(screen.getAllByText('Untitled', { selector: 'button' }).at(-1)!)
      expect([page.state().currentProjectId, page.state().fontPairingId]).toEqual([id, 'classic'])
    } finally {
      vi.useRealTimers()
    }
  })

  it('stops after storing the project left when the stored index is full though the list is not, and says why', async () => {
    seed([['a', 'Alpha', rec('a')]])
    const page = await openPage()
    const full = Array.from({ length: 10 }, (_, i) => ({ id: `p${i}`, name: `P${i}`, updatedAt: i }))
    localStorage.setItem('quorvell_projects_index', JSON.stringify(full))
    act(() => page.state().setCode('html', 'kept'))
    page.openMenu()
    fireEvent.click(screen.getByText('+ New Project'))
    expect(page.menu()).not.toBeNull()
    expect(page.state().currentProjectId).toBe('a')
    expect(stored('quorvell_project_a')).toMatchObject({ htmlCode: 'kept' })
    expect(within(page.menu()!).getByRole('alert').textContent).toBe('Maximum of 10 projects reached')
  })
})

describe('rename', () => {
  it.each([
    ['Enter commits a trimmed name', (input: HTMLElement) => fireEvent.keyDown(input, { key: 'Enter' }), '  Renamed  ', 'Renamed'],
    ['losing focus commits', (input: HTMLElement) => fireEvent.blur(input), 'Blurred', 'Blurred'],
    ['closing the menu commits', () => fireEvent.mouseDown(document.querySelector('[data-preview-cover="input"]')!), 'Closed', 'Closed'],
    ['Escape keeps the old name', (input: HTMLElement) => fireEvent.keyDown(input, { key: 'Escape' }), 'Ignored', 'Alpha'],
  ])('%s', async (_case, finish, typed, name) => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    page.openMenu()
    fireEvent.click(within(page.row('Alpha')).getByTitle('Rename this project.'))
    const input = screen.getByLabelText('Project name')
    expect((input as HTMLInputElement).value).toBe('Alpha')
    fireEvent.change(input, { target: { value: typed } })
    finish(input)
    if (screen.queryByLabelText('Project name')) fireEvent.blur(screen.getByLabelText('Project name'))
    expect(screen.queryByLabelText('Project name')).toBeNull()
    expect(page.state().projects[0].name).toBe(name)
    expect((stored('quorvell_projects_index') as Array<{ name: string }>)[0].name).toBe(name)
  })

  it('keeps the field open for a blank name', async () => {
    const page = await openPage()
    page.openMenu()
    fireEvent.click(screen.getByTitle('Rename this project.'))
    const input = screen.getByLabelText('Project name')
    fireEvent.change(input, { target: { value: '   ' } })
    fireEvent.keyDown(input, { key: 'Enter' })
    fireEvent.blur(input)
    expect(screen.getByLabelText('Project name')).toBeTruthy()
    expect(page.state().projects[0].name).toBe('My Project')
  })
})

describe('delete', () => {
  it('deleting the open project loads the first remaining and leaves no record', async () => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')], ['c', 'Gamma', rec('c')]])
    const page = await openPage()
    page.openMenu()
    fireEvent.click(within(page.row('Alpha')).getByTitle('Remove this project from your saved list.'))
    expect([page.state().currentProjectId, page.state().htmlCode]).toEqual(['b', 'b'])
    expect(localStorage.getItem('quorvell_project_a')).toBeNull()
    expect(page.menu()).toBeNull()
  })

  it('deleting another project leaves the editors and the open menu as they were', async () => {
    seed([['a', 'Alpha', rec('a')], ['b', 'Beta', rec('b')]])
    const page = await openPage()
    page.openMenu()
    fireEvent.click(within(page.row('Beta')).getByTitle('Remove this project from your saved list.'))
    expect([page.state().currentProjectId, page.state().projects.length]).toEqual(['a', 1])
    expect(page.menu()).not.toBeNull()
  })
})

describe('after a share-link start', () => {
  const link = `#${compressToEncodedURIComponent(JSON.stringify({ html: 'shared', css: '', js: '' }))}`

  it('keeps the shared project as a new one when it is left, and lists the stored ones', async () => {
    seed([['default', 'My Project', rec('mine')]])
    window.history.replaceState(null, '', `/${link}`)
    const page = await openPage()
    page.openMenu()
    // The shared project is listed, but counts against the limit only once it is stored.
    expect(screen.getByText('Projects (1/10)')).toBeTruthy()
    fireEvent.click(screen.getByText('My Project'))
    expect(page.state().htmlCode).toBe('mine')
    const names = (stored('quorvell_projects_index') as Array<{ name: string }>).map((p) => p.name)
    expect(names).toEqual(['My Project', 'Shared Project'])
    page.openMenu()
    fireEvent.click(screen.getByText('Shared Project'))
    expect(page.state().htmlCode).toBe('shared')
    expect(stored('quorvell_project_default')).toMatchObject(rec('mine'))
  })

  it('keeps the shared entry in the list when another project is renamed or deleted', async () => {
    seed([['default', 'My Project', rec('mine')], ['b', 'Beta', rec('b')]])
    window.history.replaceState(null, '', `/${link}`)
    const page = await openPage()
    page.openMenu()
    fireEvent.click(within(page.row('Beta')).getByTitle('Remove this project from your saved list.'))
    expect(page.state().projects.map((p) => p.name)).toEqual(['My Project', 'Shared Project'])
    fireEvent.click(within(page.row('Shared Project')).getByTitle('Rename this project.'))
    fireEvent.change(screen.getByLabelText('Project name'), { target: { value: 'Demo' } })
    fireEvent.keyDown(screen.getByLabelText('Project name'), { key: 'Enter' })
    expect((stored('quorvell_projects_index') as Array<{ name: string }>).map((p) => p.name)).toEqual(['My Project', 'Demo'])
    expect(page.session.isUnkeptShare(page.state().currentProjectId)).toBe(false)
  })

  it('at ten stored projects: counts ten, drops an unchanged shared project, asks before an edited one goes', async () => {
    seed(Array.from({ length: 10 }, (_, i) => [`p${i}`, `P${i}`, rec(`p${i}`)] as [string, string, object]))
    window.history.replaceState(null, '', `/${link}`)
    const page = await openPage()
    page.openMenu()
    expect(screen.getByText('Projects (10/10)')).toBeTruthy()
    expect(within(page.menu()!).getAllByTitle('Load this project into the editor.')).toHaveLength(11)
    expect((screen.getByText('+ New Project') as HTMLButtonElement).disabled).toBe(true)

    act(() => page.state().setCode('html', 'edited share'))
    fireEvent.click(screen.getByText('P3'))
    expect(page.prompt()).toEqual({ question: 'Save before switching projects?', reason: 'Maximum of 10 projects reached' })
    expect(within(page.menu()!).getByRole('alert').textContent).toBe('Not stored: Maximum of 10 projects reached')
    expect(screen.getByTitle('Not stored: Maximum of 10 projects reached')).toBeTruthy()
    await page.choose('cancel')
    expect(page.state().htmlCode).toBe('edited share')
    // A rename would store it too, and says why it cannot.
    fireEvent.click(within(page.row('Shared Project')).getByTitle('Rename this project.'))
    fireEvent.change(screen.getByLabelText('Project name'), { target: { value: 'Demo' } })
    fireEvent.keyDown(screen.getByLabelText('Project name'), { key: 'Enter' })
    expect(screen.getByLabelText('Project name')).toBeTruthy()
    expect(within(page.menu()!).getByRole('alert').textContent).toBe('Maximum of 10 projects reached')
    fireEvent.keyDown(screen.getByLabelText('Project name'), { key: 'Escape' })

    fireEvent.click(screen.getByText('P3'))
    await page.choose('discard')
    expect(page.state().htmlCode).toBe('p3')
    expect(page.state().projects).toHaveLength(10)
    expect(stored('quorvell_projects_index')).toHaveLength(10)
  })

  it('drops an unchanged shared project that finds no room, without asking', async () => {
    seed(Array.from({ length: 10 }, (_, i) => [`p${i}`, `P${i}`, rec(`p${i}`)] as [string, string, object]))
    window.history.replaceState(null, '', `/${link}`)
    const page = await openPage()
    page.openMenu()
    fireEvent.click(screen.getByText('P3'))
    expect([page.prompt(), page.state().htmlCode, page.state().projects.length]).toEqual([null, 'p3', 10])
  })

  it('stores an edited shared project once a deletion makes room', async () => {
    seed(Array.from({ length: 10 }, (_, i) => [`p${i}`, `P${i}`, rec(`p${i}`)] as [string, string, object]))
    window.history.replaceState(null, '', `/${link}`)
    const page = await openPage()
    act(() => page.state().setCode('html', 'edited share'))
    expect(() => page.session.autosaveOpenProject(page.state())).toThrow('Maximum of 10 projects reached')
    expect(page.state().storeError).toBe('Maximum of 10 projects reached')
    page.openMenu()
    fireEvent.click(within(page.row('P0')).getByTitle('Remove this project from your saved list.'))
    expect(page.state().storeError).toBeNull()
    const index = stored('quorvell_projects_index') as Array<{ id: string; name: string }>
    expect(index.map((p) => p.name)).toEqual([...Array.from({ length: 9 }, (_, i) => `P${i + 1}`), 'Shared Project'])
    expect(stored(`quorvell_project_${index[9].id}`)).toMatchObject({ htmlCode: 'edited share' })
  })
})

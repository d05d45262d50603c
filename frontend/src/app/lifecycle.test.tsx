import { act, cleanup, renderHook } from '@testing-library/react'
import { compressToEncodedURIComponent } from 'lz-string'
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest'
import { FULL_DATA_FOLDER, installFakeShell, removeFakeShell } from '../files/fakeShell'

// Rendering and module loads can take seconds on a busy machine; these tests assert no timing.
vi.setConfig({ testTimeout: 60_000 })

// Every module holds page-lifetime state (store, share session, caches), so each test loads afresh.
async function loadPage() {
  vi.resetModules()
  // Fresh modules have no edition until the stand-in's is installed again.
  await import('../boot/testing')
  const store = await import('../store')
  const storage = await import('../projects/storage')
  const restore = await import('./restore')
  const { useAutosave, storeOnQuit } = await import('./useAutosave')
  const edits = await import('../editor/pendingEdits')
  const session = await import('../projects/session')
  const { libraryCatalog } = await import('../catalog/libraries')
  const mount = () =>
    renderHook(() => {
      restore.useRestoreOnStart()
      useAutosave()
    })
  return { ...store, ...storage, libraryCatalog, mount, storeOnQuit, edits, session }
}

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? 'null') as unknown
const record = (htmlCode: string, extra: object = {}) => ({ htmlCode, cssCode: 'c', jsCode: 'j', activeLibraries: [], ...extra })
const share = (payload: unknown) => `#${compressToEncodedURIComponent(JSON.stringify(payload))}`

// The first load of these modules transforms them, which can take long on a busy machine; later
// fresh loads after resetModules reuse that work.
beforeAll(async () => {
  await Promise.all([
    import('../store'), import('../projects/storage'), import('./restore'), import('./useAutosave'), import('../catalog/libraries'),
    import('../editor/pendingEdits'), import('../projects/session'),
  ])
}, 120_000)

beforeEach(() => {
  localStorage.clear()
  sessionStorage.clear()
  window.history.replaceState(null, '', '/')
  vi.useFakeTimers()
})
afterEach(() => {
  cleanup()
  vi.useRealTimers()
  vi.restoreAllMocks()
  removeFakeShell()
})

describe('start-up restore', () => {
  it('first start: one "My Project" entry, the welcome content, and its full record a second later', async () => {
    const page = await loadPage()
    page.mount()
    const state = page.useAppStore.getState()
    expect(stored('quorvell_projects_index')).toEqual([{ id: 'default', name: 'My Project', updatedAt: expect.any(Number) }])
    expect([state.currentProjectId, state.htmlCode, state.isDirty]).toEqual(['default', page.WELCOME_HTML, false])
    expect(localStorage.getItem('quorvell_project_default')).toBeNull()
    act(() => vi.advanceTimersByTime(1000))
    expect(stored('quorvell_project_default')).toEqual({
      htmlCode: page.WELCOME_HTML, cssCode: page.WELCOME_CSS, jsCode: page.WELCOME_JS, activeLibraries: [],
      fontPairingId: null, customHeadingFont: null, customBodyFont: null,
    })
  })

  it('moves a legacy record into "default" and shows its texts and libraries but not its fonts', async () => {
    const lib = { id: 'gsap', name: 'GSAP', category: 'js', version: '3', tag: '<script></script>' }
    localStorage.setItem('quorvell_project_cache', JSON.stringify(record('old', { activeLibraries: [lib], fontPairingId: 'classic' })))
    const page = await loadPage()
    page.mount()
    const state = page.useAppStore.getState()
    expect([state.htmlCode, state.activeLibraries, state.fontPairingId]).toEqual(['old', [lib], null])
    expect(localStorage.getItem('quorvell_project_cache')).toBeNull()
    expect(stored('quorvell_project_default')).toMatchObject({ htmlCode: 'old', fontPairingId: 'classic' })
  })

  it.each([
    ['not JSON', '[{'],
    ['JSON but not an array', '{"id":"a"}'],
  ])('an index that is %s starts as a first start', async (_case, raw) => {
    localStorage.setItem('quorvell_projects_index', raw)
    const page = await loadPage()
    page.mount()
    expect(page.useAppStore.getState().projects.map((p) => p.id)).toEqual(['default'])
  })

  // A damaged index never makes a start take the storage for empty: every intact record is listed again,
  // named where the index still tells, and none is written over.
  it.each([
    ['not JSON (cut short)', '[{"id":"default","name":"Mine","updatedAt":1},{"id":"kx1","name":"Second \\"quoted\\"","upd',
      ['Mine', 'Second "quoted"', 'Untitled']],
    ['JSON but not an array', '{"id":"default"}', ['My Project', 'Untitled', 'Untitled']],
    ['an array with an unusable entry', '[{"id":"kx1","name":"Second","updatedAt":1},{"id":"default"},7]', ['Second', 'My Project', 'Untitled']],
    ['empty', '[]', ['My Project', 'Untitled', 'Untitled']],
    ['missing', null, ['My Project', 'Untitled', 'Untitled']],
  ])('an index that is %s is rebuilt from the stored records', async (_case, raw, names) => {
    if (raw !== null) localStorage.setItem('quorvell_projects_index', raw)
    const records = { default: record('first'), kx1: record('second'), kx2: record('third') }
    for (const [id, value] of Object.entries(records)) localStorage.setItem(`quorvell_project_${id}`, JSON.stringify(value))
    localStorage.setItem('quorvell_project_cache', JSON.stringify(record('legacy')))
    localStorage.setItem('quorvell_project_broken', '{')
    const page = await loadPage()
    page.mount()
    const state = page.useAppStore.getState()
    expect(state.projects.map((p) => p.name)).toEqual(names)
    expect(new Set(state.projects.map((p) => p.id))).toEqual(new Set(Object.keys(records)))
    expect((stored('quorvell_projects_index') as Array<{ name: string }>).map((p) => p.name)).toEqual(names)
    expect(state.htmlCode).toBe(records[state.projects[0].id as keyof typeof records].htmlCode)
    act(() => vi.advanceTimersByTime(5000))
    for (const [id, value] of Object.entries(records)) expect(stored(`quorvell_project_${id}`)).toMatchObject(value)
    // With records there, the legacy value is no earlier version's project to migrate.
    expect(stored('quorvell_project_cache')).toEqual(record('legacy'))
  })

  // An intact index can still leave records out: another copy of the program wrote its own over it.
  it.each([
    ['lists a project whose record is missing', [['default', 'My Project'], ['gone', 'Gone']], ['My Project', 'Gone', 'Untitled', 'Untitled']],
    ['lists one id twice', [['kx1', 'Second'], ['default', 'Mine'], ['kx1', 'Second']], ['Second', 'Mine', 'Untitled']],
  ])('an intact index that %s lists every stored record once, its own entries first', async (_case, entries, names) => {
    localStorage.setItem('quorvell_projects_index', JSON.stringify(entries.map(([id, name], i) => ({ id, name, updatedAt: i }))))
    for (const id of ['default', 'kx1', 'kx2']) localStorage.setItem(`quorvell_project_${id}`, JSON.stringify(record(id)))
    const page = await loadPage()
    page.mount()
    const state = page.useAppStore.getState()
    expect(state.projects.map((p) => p.name)).toEqual(names)
    expect(new Set(state.projects.map((p) => p.id)).size).toBe(names.length)
    expect((stored('quorvell_projects_index') as Array<{ name: string }>).map((p) => p.name)).toEqual(names)
  })

  it('writes an index that lists every record once not again', async () => {
    const index = JSON.stringify([{ id: 'default', name: 'Mine', updatedAt: 1 }])
    localStorage.setItem('quorvell_projects_index', index)
    localStorage.setItem('quorvell_project_default', JSON.stringify(record('first')))
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    const page = await loadPage()
    page.mount()
    expect(setItem.mock.calls.filter(([key]) => key === 'quorvell_projects_index')).toEqual([])
  })

  // A record cut short by a write, or a value that is no record, is kept as it is for the user to learn of.
  it.each(['{"htmlCode":"half', '[1,2]'])('never writes over a first record that cannot be read (%j), and says so', async (raw) => {
    localStorage.setItem('quorvell_projects_index', JSON.stringify([{ id: 'a', name: 'A', updatedAt: 1 }, { id: 'b', name: 'B', updatedAt: 2 }]))
    localStorage.setItem('quorvell_project_a', raw)
    localStorage.setItem('quorvell_project_b', JSON.stringify(record('second')))
    const page = await loadPage()
    page.mount()
    expect([page.useAppStore.getState().currentProjectId, page.useAppStore.getState().storeError]).toEqual(['a', 'Its stored record could not be read'])
    act(() => vi.advanceTimersByTime(5000))
    page.storeOnQuit()
    expect(localStorage.getItem('quorvell_project_a')).toBe(raw)
    // The user's own edits are not written over it either; they are asked about when they would go.
    act(() => page.useAppStore.getState().setCode('html', 'typed'))
    act(() => vi.advanceTimersByTime(5000))
    expect(localStorage.getItem('quorvell_project_a')).toBe(raw)
    expect(page.session.closingLosesWork(page.useAppStore.getState())).toBe(true)
  })

  // Nothing of the index is left, and the one record there cannot be read: still no first start over it.
  it.each([['without', null], ['beside a legacy value', record('legacy')]])('a missing index %s and a cut-short "default" record leave the record as it is', async (_case, legacy) => {
    localStorage.setItem('quorvell_project_default', '{"htmlCode":"ha')
    if (legacy) localStorage.setItem('quorvell_project_cache', JSON.stringify(legacy))
    const page = await loadPage()
    page.mount()
    expect([page.useAppStore.getState().currentProjectId, page.useAppStore.getState().storeError]).toEqual(['default', 'Its stored record could not be read'])
    act(() => vi.advanceTimersByTime(5000))
    expect(localStorage.getItem('quorvell_project_default')).toBe('{"htmlCode":"ha')
    expect(stored('quorvell_project_cache')).toEqual(legacy)
  })

  it('keeps a rebuilt list for the run when the storage refuses to write it', async () => {
    localStorage.setItem('quorvell_projects_index', 'not json')
    localStorage.setItem('quorvell_project_default', JSON.stringify(record('first')))
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    const page = await loadPage()
    page.mount()
    expect([page.useAppStore.getState().projects.length, page.useAppStore.getState().htmlCode]).toEqual([1, 'first'])
    vi.restoreAllMocks()
    expect(stored('quorvell_project_default')).toEqual(record('first'))
  })

  it('loads the first stored project with its fonts', async () => {
    localStorage.setItem('quorvell_projects_index', JSON.stringify([{ id: 'a', name: 'A', updatedAt: 1 }, { id: 'b', name: 'B', updatedAt: 2 }]))
    localStorage.setItem('quorvell_project_a', JSON.stringify(record('first', { customHeadingFont: 'Inter' })))
    const page = await loadPage()
    page.mount()
    const state = page.useAppStore.getState()
    expect([state.currentProjectId, state.htmlCode, state.customHeadingFont, state.fontPairingId]).toEqual(['a', 'first', 'Inter', null])
    expect(state.projects.map((p) => p.name)).toEqual(['A', 'B'])
  })

  it('selects the first project without a record and keeps the welcome content, not dirty', async () => {
    localStorage.setItem('quorvell_projects_index', JSON.stringify([{ id: 'a', name: 'A', updatedAt: 1 }]))
    const page = await loadPage()
    page.mount()
    const state = page.useAppStore.getState()
    expect([state.currentProjectId, state.htmlCode, state.isDirty]).toEqual(['a', page.WELCOME_HTML, false])
  })

  it('goes on with the welcome content when the storage refuses the migration', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    const page = await loadPage()
    page.mount()
    expect(page.useAppStore.getState().htmlCode).toBe(page.WELCOME_HTML)
    act(() => vi.advanceTimersByTime(1000))
    vi.restoreAllMocks()
  })

  it.each(['#', '#not-a-share', share([1, 2]), share('text')])('a fragment %j that is no project starts as without one', async (hash) => {
    window.history.replaceState(null, '', `/${hash}`)
    const page = await loadPage()
    page.mount()
    expect(page.useAppStore.getState().currentProjectId).toBe('default')
  })
})

describe('a share-link start', () => {
  const payload = { html: '<h1>shared</h1>', css: 's', js: 'x()', libs: ['three', 'unknown', 'tailwind'], hf: 'Inter' }

  it('shows the shared texts, the catalogue libraries in catalogue order and its fonts', async () => {
    window.history.replaceState(null, '', `/app/${share(payload)}`)
    const page = await loadPage()
    page.mount()
    const state = page.useAppStore.getState()
    expect([state.htmlCode, state.cssCode, state.jsCode, state.customHeadingFont, state.fontPairingId]).toEqual(['<h1>shared</h1>', 's', 'x()', 'Inter', null])
    expect(state.activeLibraries.map((l) => l.id)).toEqual(['tailwind', 'three'])
    expect(state.activeLibraries[0]).toEqual(page.libraryCatalog[0])
    expect(window.location.hash).toBe(share(payload))
  })

  it('leaves every stored project intact, even after autosave and an edit', async () => {
    const index = [{ id: 'default', name: 'My Project', updatedAt: 1 }]
    localStorage.setItem('quorvell_projects_index', JSON.stringify(index))
    localStorage.setItem('quorvell_project_default', JSON.stringify(record('mine')))
    window.history.replaceState(null, '', `/${share(payload)}`)
    const page = await loadPage()
    page.mount()
    const state = page.useAppStore.getState()
    expect(state.projects.map((p) => p.name)).toEqual(['My Project', 'Shared Project'])
    expect(state.currentProjectId).not.toBe('default')

    act(() => vi.advanceTimersByTime(5000))
    // Unchanged, the shared project is not stored at all.
    expect(stored('quorvell_projects_index')).toEqual(index)
    expect(Object.keys(localStorage).sort()).toEqual(['quorvell_project_default', 'quorvell_projects_index'])

    act(() => page.useAppStore.getState().setCode('html', '<h1>edited</h1>'))
    act(() => vi.advanceTimersByTime(1000))
    const sharedId = page.useAppStore.getState().currentProjectId
    expect(stored('quorvell_projects_index')).toEqual([...index, { id: sharedId, name: 'Shared Project', updatedAt: expect.any(Number) }])
    expect(stored(`quorvell_project_${sharedId}`)).toMatchObject({ htmlCode: '<h1>edited</h1>', customHeadingFont: 'Inter' })
    expect(stored('quorvell_project_default')).toEqual(record('mine'))
  })

  it('keeps the legacy record safe by migrating it when no index exists yet', async () => {
    localStorage.setItem('quorvell_project_cache', JSON.stringify(record('legacy')))
    window.history.replaceState(null, '', `/${share(payload)}`)
    const page = await loadPage()
    page.mount()
    act(() => page.useAppStore.getState().setCode('html', 'edited'))
    act(() => vi.advanceTimersByTime(1000))
    expect(stored('quorvell_project_default')).toEqual(record('legacy'))
    expect(page.useAppStore.getState().htmlCode).toBe('edited')
  })
})

describe('autosave', () => {
  it('writes once, a second after the last of a burst of changes, without touching the index or isDirty', async () => {
    const page = await loadPage()
    page.mount()
    act(() => vi.advanceTimersByTime(1000))
    const index = localStorage.getItem('quorvell_projects_index')
    const setItem = vi.spyOn(Storage.prototype, 'setItem')
    for (const text of ['a', 'ab', 'abc']) {
      act(() => page.useAppStore.getState().setCode('css', text))
      act(() => vi.advanceTimersByTime(400))
    }
    expect(setItem).not.toHaveBeenCalled()
    act(() => vi.advanceTimersByTime(600))
    expect(setItem).toHaveBeenCalledTimes(1)
    expect(stored('quorvell_project_default')).toMatchObject({ cssCode: 'abc' })
    expect(localStorage.getItem('quorvell_projects_index')).toBe(index)
    expect(page.useAppStore.getState().isDirty).toBe(true)
    vi.restoreAllMocks()
  })

  // The hook sits in the app's root: a publication that rendered its host would render the whole app again.
  it('watches the store without rendering the component that holds it', async () => {
    const page = await loadPage()
    page.mount()
    act(() => vi.advanceTimersByTime(1000))
    const { useAutosave } = await import('./useAutosave')
    let renders = 0
    renderHook(() => {
      renders += 1
      useAutosave()
    })
    const before = renders
    act(() => page.useAppStore.getState().setCode('html', 'typed'))
    act(() => page.useAppStore.getState().toggleLibrary(page.libraryCatalog[0]))
    expect(renders).toBe(before)
    act(() => vi.advanceTimersByTime(1000))
    expect(stored('quorvell_project_default')).toMatchObject({ htmlCode: 'typed', activeLibraries: [page.libraryCatalog[0]] })
  })

  it('counts a new library array and a font change as changes', async () => {
    const page = await loadPage()
    page.mount()
    act(() => vi.advanceTimersByTime(1000))
    act(() => page.useAppStore.getState().setFontPairing('classic'))
    act(() => vi.advanceTimersByTime(1000))
    expect(stored('quorvell_project_default')).toMatchObject({ fontPairingId: 'classic' })
  })

  it('writes nothing while the desktop shell has a file open', async () => {
    installFakeShell()
    const page = await loadPage()
    page.mount()
    act(() => vi.advanceTimersByTime(1000))
    const before = localStorage.getItem('quorvell_project_default')
    act(() => {
      page.useAppStore.getState().setCurrentFilePath('/home/u/a.html')
      page.useAppStore.getState().setCode('html', 'file text')
    })
    act(() => vi.advanceTimersByTime(3000))
    expect(localStorage.getItem('quorvell_project_default')).toBe(before)
  })

  it('says why a full storage refused the project, and tries again at the next change', async () => {
    const page = await loadPage()
    page.mount()
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementationOnce(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    act(() => vi.advanceTimersByTime(1000))
    expect(page.useAppStore.getState().storeError).toBe('Local storage is full')
    act(() => page.useAppStore.getState().setCode('js', 'retry'))
    act(() => vi.advanceTimersByTime(1000))
    expect(setItem).toHaveBeenCalledTimes(2)
    expect(stored('quorvell_project_default')).toMatchObject({ jsCode: 'retry' })
    expect(page.useAppStore.getState().storeError).toBeNull()
    vi.restoreAllMocks()
  })

  it('stores a long burst of changes every few seconds, and its end a second after the last', async () => {
    const page = await loadPage()
    page.mount()
    act(() => vi.advanceTimersByTime(1000))
    const writes: number[] = []
    const start = Date.now()
    const setItem = Storage.prototype.setItem
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      writes.push(Date.now() - start)
      setItem.call(this, key, value)
    })
    for (let step = 1; step <= 25; step++) {
      act(() => page.useAppStore.getState().setCode('css', `x${step}`))
      act(() => vi.advanceTimersByTime(400))
    }
    act(() => vi.advanceTimersByTime(1000))
    expect(writes).toEqual([3000, 6200, 9400, 10_600])
    expect(stored('quorvell_project_default')).toMatchObject({ cssCode: 'x25' })
    vi.restoreAllMocks()
  })

  it('stores keys that go on being typed before the editors publish them', async () => {
    const page = await loadPage()
    page.mount()
    act(() => vi.advanceTimersByTime(1000))
    // An editor that publishes only once typing pauses, as the real ones do.
    let typed = ''
    page.edits.registerPendingEdit(() => page.useAppStore.getState().setCode('html', typed))
    for (let key = 0; key < 35; key++) {
      typed += 'k'
      act(() => page.edits.notePendingEdit())
      act(() => vi.advanceTimersByTime(100))
    }
    expect((stored('quorvell_project_default') as { htmlCode: string }).htmlCode).toBe('k'.repeat(30))
  })

  // Before the program quits: what autosave would store, with the keys typed last.
  it.each([
    ['a project', null, false, 'typed last'],
    ['a project saved as a file', '/home/u/saved.html', false, 'typed last'],
    ['an opened file', '/home/u/opened.html', true, 'welcome'],
  ])('storing on quit keeps %s', async (_case, path, opened, expected) => {
    installFakeShell()
    const page = await loadPage()
    page.mount()
    act(() => vi.advanceTimersByTime(1000))
    localStorage.setItem('quorvell_project_default', JSON.stringify(record('welcome')))
    if (opened) page.session.fileOpenedIntoEditors()
    page.useAppStore.getState().setCurrentFilePath(path)
    page.edits.registerPendingEdit(() => page.useAppStore.getState().setCode('html', 'typed last'))
    page.storeOnQuit()
    expect((stored('quorvell_project_default') as { htmlCode: string }).htmlCode).toBe(expected)
  })
})

describe('a restarted page, and a start after unsaved file changes', () => {
  const copyKey = 'quillpane_unsaved_file'
  const pageSession = (value: object) => sessionStorage.setItem('quillpane_page_session', JSON.stringify(value))
  const seedProjects = () => {
    localStorage.setItem('quorvell_projects_index', JSON.stringify([{ id: 'a', name: 'A', updatedAt: 1 }, { id: 'b', name: 'B', updatedAt: 2 }]))
    localStorage.setItem('quorvell_project_a', JSON.stringify(record('first')))
    localStorage.setItem('quorvell_project_b', JSON.stringify(record('second', { fontPairingId: 'classic' })))
  }
  const shown = (page: Awaited<ReturnType<typeof loadPage>>) => {
    const s = page.useAppStore.getState()
    return { project: s.currentProjectId, html: s.htmlCode, path: s.currentFilePath, dirty: s.isDirty, notice: s.pageNotice }
  }

  it('notes what the editors hold for this page session as it changes, in the shell only', async () => {
    installFakeShell()
    seedProjects()
    const page = await loadPage()
    page.mount()
    expect(JSON.parse(sessionStorage.getItem('quillpane_page_session')!)).toEqual({ projectId: 'a', filePath: null, fromFile: false })
    act(() => {
      page.session.fileOpenedIntoEditors()
      page.useAppStore.getState().setCurrentFilePath('/home/u/a.html')
    })
    expect(JSON.parse(sessionStorage.getItem('quillpane_page_session')!)).toEqual({ projectId: 'a', filePath: '/home/u/a.html', fromFile: true })
    removeFakeShell()
    sessionStorage.clear()
    const browser = await loadPage()
    browser.mount()
    expect(sessionStorage.getItem('quillpane_page_session')).toBeNull()
  })

  it('after a restart opens the project that was open, and says the page was restarted', async () => {
    installFakeShell()
    seedProjects()
    pageSession({ projectId: 'b', filePath: null, fromFile: false })
    const page = await loadPage()
    page.mount()
    // The host's answer about an unsaved copy comes first.
    await act(async () => undefined)
    expect(shown(page)).toEqual({ project: 'b', html: 'second', path: null, dirty: false, notice: 'The page stopped unexpectedly and was restarted.' })
    expect(page.useAppStore.getState().fontPairingId).toBe('classic')
  })

  // [case, what the page held, the copy left, what the editors then show]
  it.each([
    ['an opened file with unsaved changes', { projectId: 'a', filePath: '/home/u/f.html', fromFile: true },
      { path: '/home/u/f.html', htmlCode: 'unsaved', cssCode: '', jsCode: '' }, { html: 'unsaved', dirty: true, libraries: 0 }],
    ['a project saved as a file, with unsaved changes', { projectId: 'a', filePath: '/home/u/f.html', fromFile: false },
      { path: '/home/u/f.html', htmlCode: 'unsaved', cssCode: '', jsCode: '' }, { html: 'unsaved', dirty: true, libraries: 1 }],
    ['an opened file, saved', { projectId: 'a', filePath: '/home/u/f.html', fromFile: true }, null, { html: 'on disk', dirty: false, libraries: 0 }],
  ])('after a restart the file that was the document is back: %s', async (_case, held, copy, expected) => {
    const shell = installFakeShell()
    shell.files.set('/home/u/f.html', '<p>on disk</p>')
    shell.handOver('/home/u/f.html')
    seedProjects()
    localStorage.setItem('quorvell_project_a', JSON.stringify(record('first', { activeLibraries: [{ id: 'gsap' }] })))
    if (copy) localStorage.setItem(copyKey, JSON.stringify(copy))
    pageSession(held)
    const page = await loadPage()
    page.mount()
    await act(async () => vi.runOnlyPendingTimersAsync())
    await vi.waitFor(() => expect(page.useAppStore.getState().currentFilePath).toBe('/home/u/f.html'))
    const state = page.useAppStore.getState()
    expect([state.htmlCode.replace(/<\/?p>/g, ''), state.isDirty, state.activeLibraries.length]).toEqual([expected.html, expected.dirty, expected.libraries])
    expect(state.pageNotice).toBe('The page stopped unexpectedly and was restarted.')
    // The project's record is not written over with the file's text, and the copy stays until a save.
    act(() => vi.advanceTimersByTime(5000))
    expect(stored('quorvell_project_a')).toMatchObject({ htmlCode: 'first' })
    expect(stored(copyKey)).toEqual(copy)
  })

  it('at the start of a run offers a file\u2019s changes that the last run left unsaved', async () => {
    installFakeShell()
    seedProjects()
    localStorage.setItem(copyKey, JSON.stringify({ path: '/home/u/site/f.html', htmlCode: 'unsaved', cssCode: 'c', jsCode: 'j' }))
    const page = await loadPage()
    page.mount()
    await act(async () => undefined)
    expect(shown(page)).toEqual({
      project: 'a', html: 'unsaved', path: '/home/u/site/f.html', dirty: true, notice: 'Unsaved changes to f.html were recovered from the last run.',
    })
    act(() => vi.advanceTimersByTime(5000))
    expect(stored('quorvell_project_a')).toMatchObject({ htmlCode: 'first' })
  })

  it('says while editing when the copy cannot be kept, and the next start says the changes were not kept', async () => {
    const shell = installFakeShell()
    shell.files.set('/home/u/f.html', '<p>f</p>')
    shell.handOver('/home/u/f.html')
    shell.copyRoom = 1000
    let page = await loadPage()
    page.mount()
    const { openDocument } = await import('./documentActions')
    await act(() => openDocument('/home/u/f.html'))
    const type = async (text: string) => {
      act(() => page.useAppStore.getState().setCode('html', text))
      await act(async () => vi.advanceTimersByTime(1000))
    }
    await type('x'.repeat(2000))
    expect(page.useAppStore.getState().storeError).toBe(`No copy of the changes can be kept (${FULL_DATA_FOLDER})`)
    // Room again: the next copy is kept, and the dot says so no more.
    await type('short')
    expect(page.useAppStore.getState().storeError).toBeNull()
    expect(stored(copyKey)).toMatchObject({ htmlCode: 'short' })
    // Refused once more, and the program ends: no older copy is left to offer, but the word of the loss, once.
    await type('y'.repeat(2000))
    cleanup()
    sessionStorage.clear()
    page = await loadPage()
    page.mount()
    await act(async () => undefined)
    expect(shown(page)).toMatchObject({ path: null, notice: `Unsaved changes to f.html could not be kept: ${FULL_DATA_FOLDER}.` })
    expect(localStorage.getItem(copyKey)).toBeNull()
  })

  it('keeps an opened file\u2019s unsaved text as its copy, and drops the copy on a save or when other content replaces it', async () => {
    const shell = installFakeShell()
    shell.files.set('/home/u/f.html', '<p>f</p>')
    shell.handOver('/home/u/f.html')
    const page = await loadPage()
    page.mount()
    const { openDocument, saveDocument } = await import('./documentActions')
    await act(() => openDocument('/home/u/f.html'))
    act(() => vi.advanceTimersByTime(1000))
    expect(localStorage.getItem(copyKey)).toBeNull()
    act(() => page.useAppStore.getState().setCode('html', 'edited'))
    act(() => vi.advanceTimersByTime(1000))
    expect(stored(copyKey)).toEqual({
      path: '/home/u/f.html', htmlCode: 'edited', cssCode: '', jsCode: '', file: { size: 8, sha256: expect.any(String), leftOut: [], undecodable: null },
    })
    shell.dialogAnswers.push('/home/u/f.html')
    expect(await saveDocument()).toBe(true)
    expect(localStorage.getItem(copyKey)).toBeNull()
    // Typed again after the save, then the editors take a project: the copy goes with the file's changes.
    act(() => page.useAppStore.getState().setCode('html', 'edited again'))
    act(() => vi.advanceTimersByTime(1000))
    expect(stored(copyKey)).toMatchObject({ htmlCode: 'edited again' })
    act(() => page.session.projectLoaded())
    expect(localStorage.getItem(copyKey)).toBeNull()
  })

  // [case, the file when the program starts again, whether Save asks before it writes over it]
  it.each([
    ['changed by another program meanwhile', '<p>changed elsewhere</p>', true],
    ['as it was', '<p>f</p>', false],
  ])('a Save after the program started again with the unsaved copy of a file %s', async (_case, onDisk, asks) => {
    const shell = installFakeShell()
    shell.files.set('/home/u/f.html', '<p>f</p>')
    shell.handOver('/home/u/f.html')
    let page = await loadPage()
    page.mount()
    await act(async () => (await import('./documentActions')).openDocument('/home/u/f.html'))
    act(() => page.useAppStore.getState().setCode('html', 'edited'))
    await act(async () => vi.advanceTimersByTime(1000))
    cleanup()
    sessionStorage.clear()
    shell.files.set('/home/u/f.html', onDisk)
    page = await loadPage()
    page.mount()
    await act(async () => undefined)
    expect(shown(page)).toMatchObject({ html: 'edited', path: '/home/u/f.html', dirty: true })
    const { saveDocument } = await import('./documentActions')
    const { useSaveQuestion } = await import('./saveQuestions')
    const question = renderHook(() => useSaveQuestion())
    shell.dialogAnswers.push('/home/u/f.html')
    const saved = saveDocument()
    await act(async () => vi.advanceTimersByTime(0))
    if (asks) {
      expect(question.result.current?.question).toMatchObject({ kind: 'overwrite', changedOnDisk: true })
      act(() => question.result.current?.settle('cancel'))
      expect(await saved).toBe(false)
      expect(shell.files.get('/home/u/f.html')).toBe(onDisk)
    } else {
      expect(await saved).toBe(true)
      expect(shell.files.get('/home/u/f.html')).toContain('edited')
    }
  })

  it('Don\u2019t Save gives the copy up for good: an autosave due while the window closes does not write it back', async () => {
    installFakeShell()
    localStorage.setItem(copyKey, JSON.stringify({ path: '/home/u/f.html', htmlCode: 'unsaved', cssCode: '', jsCode: '' }))
    const page = await loadPage()
    page.mount()
    const { useCloseFlow } = await import('./closeFlow')
    let refuse!: (reason: unknown) => void
    const closing = new Promise<void>((_, reject) => (refuse = reject))
    const flow = renderHook(() => useCloseFlow(async () => true, () => closing))
    await act(() => flow.result.current.startCloseFlow())
    expect(flow.result.current.saveDialogOpen).toBe(true)
    let discarding!: Promise<void>
    act(() => {
      discarding = flow.result.current.discardAndClose()
    })
    // The host takes its time to close the window; the start's autosave comes due meanwhile.
    act(() => vi.advanceTimersByTime(5000))
    expect(localStorage.getItem(copyKey)).toBeNull()
    // A window the host did not close keeps the changes again, from the next write on.
    await act(async () => {
      refuse(new Error('not closed'))
      await discarding
    })
    act(() => page.useAppStore.getState().setCode('html', 'typed after'))
    act(() => vi.advanceTimersByTime(1000))
    expect(stored(copyKey)).toMatchObject({ path: '/home/u/f.html', htmlCode: 'typed after' })
  })

  it('stores the copy when the program quits before autosave', async () => {
    installFakeShell()
    const page = await loadPage()
    page.mount()
    act(() => {
      page.session.fileOpenedIntoEditors()
      page.useAppStore.getState().setCurrentFilePath('/home/u/f.html')
    })
    page.edits.registerPendingEdit(() => page.useAppStore.getState().setCode('html', 'typed last'))
    page.storeOnQuit()
    expect(stored(copyKey)).toMatchObject({ path: '/home/u/f.html', htmlCode: 'typed last' })
  })

  it('in a browser a reload is no restart', async () => {
    seedProjects()
    pageSession({ projectId: 'b', filePath: null, fromFile: false })
    const page = await loadPage()
    page.mount()
    expect(shown(page)).toMatchObject({ project: 'a', notice: null })
  })
})

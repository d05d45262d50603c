import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAppStore, WELCOME_HTML } from '../store'
import { editorsHoldProjectContent, fileOpenedIntoEditors, projectLoaded } from './session'
import { applyTemplate } from './applyTemplate'
import { libraryCatalog } from '../catalog/libraries'
import { templateCatalog } from '../catalog/templates'

// The suite runs in parallel on busy machines, where a first render or parse can take seconds.
vi.setConfig({ testTimeout: 30_000 })

const initial = useAppStore.getState()
const library = (id: string) => libraryCatalog.find((l) => l.id === id)!
const stored = (id: string) => JSON.parse(localStorage.getItem(`quorvell_project_${id}`) ?? 'null')

beforeEach(() => {
  localStorage.clear()
  useAppStore.setState(initial, true)
})
afterEach(() => vi.restoreAllMocks())

describe('applyTemplate', () => {
  it('replaces the texts and libraries, keeps fonts and file path, and stores the short record', () => {
    const store = useAppStore.getState()
    store.toggleLibrary(library('gsap'))
    store.setFontPairing('editorial')
    store.setCurrentFilePath('/home/u/page.html')
    store.addConsoleEntry('log', ['hello'])
    const before = useAppStore.getState()
    const closeMenu = vi.fn()

    applyTemplate('threejs', closeMenu)

    const after = useAppStore.getState()
    const template = templateCatalog.find((t) => t.id === 'threejs')!
    expect([after.htmlCode, after.cssCode, after.jsCode]).toEqual([template.html, template.css, template.js])
    expect(after.activeLibraries).toEqual([library('three')])
    expect(after.fontPairingId).toBe('editorial')
    expect(after.currentFilePath).toBe('/home/u/page.html')
    expect(after.isDirty).toBe(false)
    expect(after.consoleEntries).toEqual([])
    expect(after.projectVersion).toBe(before.projectVersion + 2)
    expect(after.previewKey).toBe(before.previewKey + 2)
    expect(closeMenu).toHaveBeenCalledTimes(1)
    expect(stored('default')).toEqual({
      htmlCode: template.html,
      cssCode: template.css,
      jsCode: template.js,
      activeLibraries: [library('three')],
    })
  })

  it('blank empties the panes and switches every library off', () => {
    useAppStore.getState().toggleLibrary(library('three'))
    useAppStore.getState().setCustomFonts('Sora', 'Karla')
    applyTemplate('blank')
    const after = useAppStore.getState()
    expect([after.htmlCode, after.cssCode, after.jsCode, after.activeLibraries]).toEqual(['', '', '', []])
    expect([after.customHeadingFont, after.customBodyFont]).toEqual(['Sora', 'Karla'])
  })

  it('writes the project being left before replacing it, under the current project id', () => {
    useAppStore.setState({ currentProjectId: 'p1', htmlCode: '<p>mine</p>' })
    const writes: Array<[string, string]> = []
    const setItem = Storage.prototype.setItem
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, key: string, value: string) {
      writes.push([key, JSON.parse(value).htmlCode])
      setItem.call(this, key, value)
    })
    applyTemplate('canvas')
    expect(writes).toEqual([
      ['quorvell_project_p1', '<p>mine</p>'],
      ['quorvell_project_p1', '<canvas id="canvas"></canvas>'],
    ])
  })

  // The template changes the opened document: the project keeps its record, and the file now has unsaved
  // changes, so that a later switch or close asks about them instead of dropping them.
  it('applied over a file opened in the desktop shell, changes that file, not the project', () => {
    window.__QUILLPANE__ = { desktop: true, invoke: () => Promise.resolve(null) }
    try {
      localStorage.setItem('quorvell_project_p1', JSON.stringify({ htmlCode: '<p>project</p>' }))
      useAppStore.setState({ currentProjectId: 'p1', htmlCode: '<p>file text</p>', currentFilePath: '/home/u/page.html' })
      fileOpenedIntoEditors()
      const setItem = vi.spyOn(Storage.prototype, 'setItem')
      applyTemplate('canvas')
      expect(setItem).not.toHaveBeenCalled()
      const after = useAppStore.getState()
      expect([after.htmlCode, after.isDirty, after.currentFilePath]).toEqual(['<canvas id="canvas"></canvas>', true, '/home/u/page.html'])
      expect(editorsHoldProjectContent(after)).toBe(false)
      expect(stored('p1')).toEqual({ htmlCode: '<p>project</p>' })
    } finally {
      projectLoaded()
      delete window.__QUILLPANE__
    }
  })

  it('does nothing for an unknown id', () => {
    const closeMenu = vi.fn()
    applyTemplate('no-such-template', closeMenu)
    expect(useAppStore.getState()).toEqual(initial)
    expect(closeMenu).not.toHaveBeenCalled()
    expect(localStorage.length).toBe(0)
  })

  it('applies nothing and keeps the menu open when the first write fails, and the project button says why', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError')
    })
    const closeMenu = vi.fn()
    applyTemplate('landing', closeMenu)
    expect(useAppStore.getState().htmlCode).toBe(WELCOME_HTML)
    expect(useAppStore.getState().projectVersion).toBe(initial.projectVersion)
    expect(useAppStore.getState().storeError).toBe('Local storage is full')
    expect(closeMenu).not.toHaveBeenCalled()
  })
})

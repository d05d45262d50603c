import { beforeEach, describe, expect, it, vi } from 'vitest'
import {
  DEFAULT_PREFERENCES,
  PREFERENCES_KEY,
  WELCOME_CSS,
  WELCOME_HTML,
  WELCOME_JS,
  loadPreferences,
  savePreferences,
  uiThemeOf,
  useAppStore,
  type AppFields,
  type LibraryRecord,
} from '.'

const initial: AppFields = { ...useAppStore.getState() }
const state = () => useAppStore.getState()

const lib = (id: string, extra = ''): LibraryRecord => ({
  id,
  name: id + extra,
  category: 'js',
  version: '1',
  tag: `<script src="${id}.js"></script>`,
})

beforeEach(() => {
  useAppStore.setState(initial)
  localStorage.clear()
})

describe('initial state', () => {
  it('holds the welcome page and the single default project', () => {
    const s = state()
    expect([s.htmlCode, s.cssCode, s.jsCode]).toEqual([WELCOME_HTML, WELCOME_CSS, WELCOME_JS])
    expect(s.projects).toEqual([{ id: 'default', name: 'My Project', updatedAt: expect.any(Number) }])
    expect(s.currentProjectId).toBe('default')
    expect(s).toMatchObject({ fontSize: 15, previewKey: 0, projectVersion: 0, isDirty: false, layoutOrientation: 'vertical' })
  })

  it('keeps the welcome texts exactly, with no trailing line feed', () => {
    expect(WELCOME_HTML.split('\n')).toHaveLength(5)
    expect(WELCOME_CSS.split('\n')).toHaveLength(46)
    expect(WELCOME_JS.split('\n')[5]).toBe('  btn.textContent = `Click me: ${count}`;')
    for (const text of [WELCOME_HTML, WELCOME_CSS, WELCOME_JS]) expect(text.endsWith('\n')).toBe(false)
  })
})

describe('console entries', () => {
  it('keeps the last 200 while ids keep counting', () => {
    for (let i = 1; i <= 201; i++) state().addConsoleEntry('log', [String(i)])
    let entries = state().consoleEntries
    expect(entries).toHaveLength(200)
    expect([entries[0].id, entries[199].id]).toEqual([2, 201])
    state().addConsoleEntry('warn', [])
    entries = state().consoleEntries
    expect(entries.at(-1)).toMatchObject({ id: 202, method: 'warn', args: [] })
    expect(entries[0].id).toBe(3)
  })

  it.each(['clearConsole', 'forceRefreshPreview', 'resetProject'] as const)('restarts ids at 1 after %s', (action) => {
    state().addConsoleEntry('log', ['a'])
    state().addConsoleEntry('log', ['b'])
    state()[action]()
    expect(state().consoleEntries).toEqual([])
    state().addConsoleEntry('error', ['c'])
    expect(state().consoleEntries).toEqual([{ id: 1, method: 'error', args: ['c'], timestamp: expect.any(Number) }])
  })
})

describe('font size', () => {
  it('stops at the bounds', () => {
    for (let i = 0; i < 9; i++) state().increaseFontSize()
    expect(state().fontSize).toBe(24)
    state().increaseFontSize()
    expect(state().fontSize).toBe(24)
    for (let i = 0; i < 14; i++) state().decreaseFontSize()
    expect(state().fontSize).toBe(10)
    state().decreaseFontSize()
    expect(state().fontSize).toBe(10)
  })
})

describe('cycles and toggles', () => {
  it('toggles the layout and treats an unknown value as horizontal-bound', () => {
    state().toggleLayout()
    expect(state().layoutOrientation).toBe('horizontal')
    state().toggleLayout()
    expect(state().layoutOrientation).toBe('vertical')
    useAppStore.setState({ layoutOrientation: 'diagonal' as never })
    state().toggleLayout()
    expect(state().layoutOrientation).toBe('vertical')
  })

  it.each([
    ['white', 'dark'],
    ['dark', 'checkerboard'],
    ['checkerboard', 'white'],
    ['purple', 'white'],
  ])('cycles the background from %s to %s', (from, to) => {
    useAppStore.setState({ previewBackground: from as never })
    state().cyclePreviewBackground()
    expect(state().previewBackground).toBe(to)
  })

  it('leaves the dirty flag alone for view actions', () => {
    const s = state()
    s.toggleLayout(); s.setMaximizedPane('css'); s.setActivePane('js'); s.togglePreviewPaused()
    s.forceRefreshPreview(); s.increaseFontSize(); s.setPreviewViewport(375); s.togglePreviewFullscreen()
    s.cyclePreviewBackground(); s.setPreviewSandbox('relaxed'); s.toggleConsole(); s.addConsoleEntry('log', [])
    s.setFontPairing('bold'); s.setCustomFonts('Inter', null); s.clearFontPairing(); s.setEditorTheme('hc-black')
    expect(state().isDirty).toBe(false)
  })
})

describe('libraries', () => {
  it('switching an inactive library twice restores the list and bumps previewKey twice', () => {
    state().toggleLibrary(lib('gsap'))
    state().toggleLibrary(lib('gsap'))
    expect(state().activeLibraries).toEqual([])
    expect(state()).toMatchObject({ isDirty: true, previewKey: 2 })
  })

  it('compares by id alone and re-appends at the end', () => {
    state().toggleLibrary(lib('a'))
    state().toggleLibrary(lib('b'))
    state().toggleLibrary(lib('a', ' other object'))
    expect(state().activeLibraries.map((l) => l.id)).toEqual(['b'])
    state().toggleLibrary(lib('a'))
    expect(state().activeLibraries.map((l) => l.id)).toEqual(['b', 'a'])
  })

  it('removes every duplicate record of the same id', () => {
    useAppStore.setState({ activeLibraries: [lib('a'), lib('b'), lib('a')] })
    state().toggleLibrary(lib('a'))
    expect(state().activeLibraries.map((l) => l.id)).toEqual(['b'])
  })
})

describe('initializeStore', () => {
  it('clears dirty and bumps both counters even when the argument names them', () => {
    useAppStore.setState({ isDirty: true, previewKey: 4, projectVersion: 2 })
    state().initializeStore({})
    expect(state()).toMatchObject({ isDirty: false, previewKey: 5, projectVersion: 3 })
    state().initializeStore({ isDirty: true, previewKey: 100, projectVersion: 100 })
    expect(state()).toMatchObject({ isDirty: false, previewKey: 6, projectVersion: 4 })
  })

  it('keeps fields it is not given', () => {
    useAppStore.setState({ fontPairingId: 'bold', currentProjectId: 'p2', currentFilePath: '/tmp/a.html' })
    state().initializeStore({ htmlCode: 'h', cssCode: 'c', jsCode: 'j', activeLibraries: [lib('x')] })
    expect(state()).toMatchObject({
      htmlCode: 'h', cssCode: 'c', jsCode: 'j', fontPairingId: 'bold', currentProjectId: 'p2',
      currentFilePath: '/tmp/a.html', projects: initial.projects,
    })
  })
})

describe('resetProject', () => {
  it('restores the welcome content and keeps view and project settings', () => {
    const kept = {
      layoutOrientation: 'horizontal', activePane: 'css', previewPaused: true, editorTheme: 'vs-light', fontSize: 20,
      previewViewport: 768, previewFullscreen: true, previewBackground: 'dark', previewSandbox: 'relaxed',
      consoleOpen: true, currentProjectId: 'p9', projectVersion: 7, currentFilePath: '/x.html',
    } as const
    useAppStore.setState({
      ...kept, htmlCode: 'x', cssCode: 'y', jsCode: 'z', activeLibraries: [lib('a')], maximizedPane: 'js',
      previewKey: 9, fontPairingId: 'bold', customHeadingFont: 'A', customBodyFont: 'B',
    })
    state().resetProject()
    expect(state()).toMatchObject({
      ...kept, htmlCode: WELCOME_HTML, cssCode: WELCOME_CSS, jsCode: WELCOME_JS, activeLibraries: [],
      maximizedPane: null, previewKey: 0, fontPairingId: null, customHeadingFont: null, customBodyFont: null, isDirty: true,
    })
  })
})

describe('code and fonts', () => {
  it.each([['html', 'htmlCode'], ['css', 'cssCode'], ['js', 'jsCode']] as const)('setCode %s writes %s', (pane, field) => {
    state().setCode(pane, 'text')
    expect(state()[field]).toBe('text')
    expect(state().isDirty).toBe(true)
  })

  it('never leaves a pairing and custom fonts set together', () => {
    state().setCustomFonts('Inter', 'Lato')
    state().setFontPairing('bold')
    expect(state()).toMatchObject({ fontPairingId: 'bold', customHeadingFont: null, customBodyFont: null })
    state().setCustomFonts('Sora', null)
    expect(state()).toMatchObject({ fontPairingId: null, customHeadingFont: 'Sora', customBodyFont: null })
  })
})

describe('preferences', () => {
  it.each([
    ['nothing stored', null, DEFAULT_PREFERENCES],
    ['empty string', '', DEFAULT_PREFERENCES],
    ['light without the follow key', '{"editorTheme":"vs-light"}', { editorTheme: 'vs-light', uiFollowSystem: false }],
    ['follow flag true', '{"editorTheme":"hc-black","uiFollowSystem":true}', { editorTheme: 'hc-black', uiFollowSystem: true }],
    ['follow flag as a string', '{"editorTheme":"vs-dark","uiFollowSystem":"true"}', { editorTheme: 'vs-dark', uiFollowSystem: false }],
    ['follow flag as a number', '{"editorTheme":"vs-dark","uiFollowSystem":1}', { editorTheme: 'vs-dark', uiFollowSystem: false }],
    ['unknown theme drops the flag too', '{"editorTheme":"solarized","uiFollowSystem":true}', DEFAULT_PREFERENCES],
    ['theme not a string', '{"editorTheme":3}', DEFAULT_PREFERENCES],
    ['JSON null', 'null', DEFAULT_PREFERENCES],
    ['a number', '42', DEFAULT_PREFERENCES],
    ['a string', '"vs-light"', DEFAULT_PREFERENCES],
    ['unparsable', '{editorTheme:', DEFAULT_PREFERENCES],
  ])('loads %s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(PREFERENCES_KEY, stored)
    expect(loadPreferences()).toEqual(expected)
  })

  it('returns defaults when storage cannot be read', () => {
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied')
    })
    try {
      expect(loadPreferences()).toEqual(DEFAULT_PREFERENCES)
    } finally {
      spy.mockRestore()
    }
  })

  it('returns a fresh record each time, so callers cannot change the defaults', () => {
    const a = loadPreferences()
    a.editorTheme = 'hc-black'
    expect(loadPreferences().editorTheme).toBe('vs-dark')
  })

  it('writes exactly the two keys, compactly, dropping extras and keeping the stored flag', () => {
    localStorage.setItem(PREFERENCES_KEY, '{"uiFollowSystem":true,"editorTheme":"vs-dark","extra":1}')
    state().setEditorTheme('vs-light')
    expect(localStorage.getItem(PREFERENCES_KEY)).toBe('{"editorTheme":"vs-light","uiFollowSystem":true}')
  })

  it('still applies the theme when storage refuses writes', () => {
    localStorage.setItem(PREFERENCES_KEY, '{"editorTheme":"hc-black","uiFollowSystem":false}')
    const spy = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError')
    })
    try {
      expect(() => state().setEditorTheme('vs-light')).not.toThrow()
      expect(() => savePreferences({ uiFollowSystem: true })).not.toThrow()
    } finally {
      spy.mockRestore()
    }
    expect(state().editorTheme).toBe('vs-light')
    expect(loadPreferences().editorTheme).toBe('hc-black')
  })

  it.each([
    ['vs-dark', 'dark'],
    ['vs-light', 'light'],
    ['hc-black', 'hc'],
    ['anything', 'dark'],
  ])('maps editor theme %s to chrome theme %s', (theme, ui) => {
    expect(uiThemeOf(theme as never)).toBe(ui)
  })
})

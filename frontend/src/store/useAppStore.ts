import { create } from 'zustand'
import { consoleLimits } from './consoleLimits'
import { loadPreferences, savePreferences } from './preferences'
import type { AppFields, AppState, PreviewBackground } from './types'
import { WELCOME_CSS, WELCOME_HTML, WELCOME_JS } from './welcome'

export const MIN_FONT_SIZE = 10
export const MAX_FONT_SIZE = 24
export const INITIAL_FONT_SIZE = 15
export const DEFAULT_PROJECT_ID = 'default'
export const DEFAULT_PROJECT_NAME = 'My Project'

const backgroundCycle: readonly PreviewBackground[] = ['white', 'dark', 'checkerboard']

function initialFields(): AppFields {
  const preferences = loadPreferences()
  return {
    htmlCode: WELCOME_HTML,
    cssCode: WELCOME_CSS,
    jsCode: WELCOME_JS,
    activeLibraries: [],
    layoutOrientation: 'vertical',
    maximizedPane: null,
    activePane: 'html',
    previewPaused: false,
    previewKey: 0,
    editorTheme: preferences.editorTheme,
    fontSize: INITIAL_FONT_SIZE,
    previewViewport: null,
    previewFullscreen: false,
    previewBackground: 'white',
    previewSandbox: 'strict',
    previewHalt: null,
    uiFollowSystem: preferences.uiFollowSystem,
    consoleOpen: false,
    consoleEntries: [],
    consoleIdCounter: 0,
    currentProjectId: DEFAULT_PROJECT_ID,
    projects: [{ id: DEFAULT_PROJECT_ID, name: DEFAULT_PROJECT_NAME, updatedAt: Date.now() }],
    projectVersion: 0,
    fontPairingId: null,
    customHeadingFont: null,
    customBodyFont: null,
    currentFilePath: null,
    isDirty: false,
    storeError: null,
    savePrompt: null,
    pageNotice: null,
    dataFolderProblem: null,
  }
}

export const useAppStore = create<AppState>()((set, get) => ({
  ...initialFields(),

  setCode: (pane, text) => {
    if (pane === 'html') set({ htmlCode: text, isDirty: true })
    else if (pane === 'css') set({ cssCode: text, isDirty: true })
    else set({ jsCode: text, isDirty: true })
  },
  toggleLayout: () =>
    set((s) => ({ layoutOrientation: s.layoutOrientation === 'vertical' ? 'horizontal' : 'vertical' })),
  setMaximizedPane: (pane) => set({ maximizedPane: pane }),
  setActivePane: (pane) => set({ activePane: pane }),
  toggleLibrary: (library) =>
    set((s) => {
      const active = s.activeLibraries.some((l) => l.id === library.id)
      return {
        activeLibraries: active
          ? s.activeLibraries.filter((l) => l.id !== library.id)
          : [...s.activeLibraries, library],
        isDirty: true,
        previewKey: s.previewKey + 1,
      }
    }),
  resetProject: () =>
    set({
      htmlCode: WELCOME_HTML,
      cssCode: WELCOME_CSS,
      jsCode: WELCOME_JS,
      activeLibraries: [],
      maximizedPane: null,
      previewKey: 0,
      fontPairingId: null,
      customHeadingFont: null,
      customBodyFont: null,
      consoleEntries: [],
      consoleIdCounter: 0,
      isDirty: true,
    }),
  initializeStore: (fields) =>
    set((s) => ({
      ...fields,
      isDirty: false,
      previewKey: s.previewKey + 1,
      projectVersion: s.projectVersion + 1,
    })),
  togglePreviewPaused: () => set((s) => ({ previewPaused: !s.previewPaused, previewHalt: null })),
  forceRefreshPreview: () =>
    set((s) => ({
      previewKey: s.previewKey + 1,
      consoleEntries: [],
      consoleIdCounter: 0,
      previewHalt: s.previewHalt?.atStart ? s.previewHalt : null,
    })),
  setEditorTheme: (theme) => {
    savePreferences({ editorTheme: theme })
    set({ editorTheme: theme })
  },
  increaseFontSize: () => set((s) => ({ fontSize: Math.min(MAX_FONT_SIZE, s.fontSize + 1) })),
  decreaseFontSize: () => set((s) => ({ fontSize: Math.max(MIN_FONT_SIZE, s.fontSize - 1) })),
  setPreviewViewport: (width) => set({ previewViewport: width }),
  togglePreviewFullscreen: () => set((s) => ({ previewFullscreen: !s.previewFullscreen })),
  cyclePreviewBackground: () =>
    set((s) => {
      const index = backgroundCycle.indexOf(s.previewBackground)
      return { previewBackground: backgroundCycle[(index + 1) % backgroundCycle.length] }
    }),
  setPreviewSandbox: (mode) => set({ previewSandbox: mode }),
  toggleConsole: () => set((s) => ({ consoleOpen: !s.consoleOpen })),
  addConsoleEntry: (method, args) => get().addConsoleEntries([{ method, args }]),
  addConsoleEntries: (batch, skipped = 0) =>
    set((s) => {
      if (batch.length === 0 && skipped === 0) return {}
      const now = Date.now()
      // The console keeps its newest entries, whoever added them; ids still count every line, as if each had
      // been added alone.
      const kept = batch.slice(-consoleLimits.entries)
      const first = s.consoleIdCounter + skipped + (batch.length - kept.length) + 1
      const added = kept.map((entry, i) => ({ id: first + i, method: entry.method, args: entry.args, timestamp: now }))
      const entries = s.consoleEntries.length + added.length > consoleLimits.entries
        ? [...s.consoleEntries, ...added].slice(-consoleLimits.entries)
        : [...s.consoleEntries, ...added]
      return { consoleEntries: entries, consoleIdCounter: s.consoleIdCounter + skipped + batch.length }
    }),
  clearConsole: () => set({ consoleEntries: [], consoleIdCounter: 0 }),
  setPreviewHalt: (halt) => set({ previewHalt: halt }),
  setCurrentProject: (id) => set({ currentProjectId: id }),
  updateProjectsMeta: (projects) => set({ projects }),
  bumpProjectVersion: () => set((s) => ({ projectVersion: s.projectVersion + 1 })),
  setFontPairing: (pairingId) => set({ fontPairingId: pairingId, customHeadingFont: null, customBodyFont: null }),
  setCustomFonts: (heading, body) => set({ fontPairingId: null, customHeadingFont: heading, customBodyFont: body }),
  clearFontPairing: () => set({ fontPairingId: null, customHeadingFont: null, customBodyFont: null }),
  setCurrentFilePath: (path) => set({ currentFilePath: path }),
  setDirty: (dirty) => set({ isDirty: dirty }),
  setStoreError: (reason) => set({ storeError: reason }),
  setSavePrompt: (prompt) => set({ savePrompt: prompt }),
  setPageNotice: (notice) => set({ pageNotice: notice }),
  setDataFolderProblem: (problem) => set({ dataFolderProblem: problem }),
}))


export type EditorTheme = 'vs-dark' | 'vs-light' | 'hc-black'
export type UiTheme = 'dark' | 'light' | 'hc'

export type PaneId = 'html' | 'css' | 'js'
export type LayoutOrientation = 'vertical' | 'horizontal'
export type PreviewBackground = 'white' | 'dark' | 'checkerboard'
export type PreviewSandbox = 'strict' | 'relaxed'

export interface LibraryRecord {
  id: string
  name: string
  category: 'css' | 'js'
  version: string
  tag: string
}

export interface ConsoleEntry {
  id: number
  method: string
  args: string[]
  timestamp: number
}

// Why the desktop preview is not running: the host ended it (it stopped answering, crashed or ran out of
// memory), or a start found that the last session's preview had ended so and holds this one paused.
export interface PreviewHalt {
  reason: 'unresponsive' | 'crashed' | 'memory'
  atStart: boolean
}

export interface ProjectMeta {
  id: string
  name: string
  updatedAt: number
}

// A question the editors ask before other content replaces unsaved work (see projects/leave.ts).
export interface SavePromptRequest {
  question: string
  // Why the project is not stored, when that is what would be lost.
  reason: string | null
}

export interface PreferencesRecord {
  editorTheme: EditorTheme
  uiFollowSystem: boolean
}

export interface AppFields {
  htmlCode: string
  cssCode: string
  jsCode: string
  activeLibraries: LibraryRecord[]
  layoutOrientation: LayoutOrientation
  maximizedPane: PaneId | null
  activePane: PaneId
  previewPaused: boolean
  previewKey: number
  editorTheme: EditorTheme
  fontSize: number
  previewViewport: number | null
  previewFullscreen: boolean
  previewBackground: PreviewBackground
  previewSandbox: PreviewSandbox
  previewHalt: PreviewHalt | null
  uiFollowSystem: boolean
  consoleOpen: boolean
  consoleEntries: ConsoleEntry[]
  consoleIdCounter: number
  currentProjectId: string
  projects: ProjectMeta[]
  projectVersion: number
  fontPairingId: string | null
  customHeadingFont: string | null
  customBodyFont: string | null
  currentFilePath: string | null
  isDirty: boolean
  // Why the last write of the open project failed; null once it is stored again or another one is open.
  storeError: string | null
  savePrompt: SavePromptRequest | null
  // A line for the user about how this page started (after a restart, with recovered changes); null for none.
  pageNotice: string | null
  // Why the data folder takes no writes (desktop shell): then nothing typed is kept; null while it does.
  dataFolderProblem: string | null
}

export interface AppActions {
  setCode: (pane: PaneId, text: string) => void
  toggleLayout: () => void
  setMaximizedPane: (pane: PaneId | null) => void
  setActivePane: (pane: PaneId) => void
  toggleLibrary: (library: LibraryRecord) => void
  resetProject: () => void
  initializeStore: (fields: Partial<AppFields>) => void
  togglePreviewPaused: () => void
  forceRefreshPreview: () => void
  setEditorTheme: (theme: EditorTheme) => void
  increaseFontSize: () => void
  decreaseFontSize: () => void
  setPreviewViewport: (width: number | null) => void
  togglePreviewFullscreen: () => void
  cyclePreviewBackground: () => void
  setPreviewSandbox: (mode: PreviewSandbox) => void
  toggleConsole: () => void
  addConsoleEntry: (method: string, args: string[]) => void
  // One batch of the preview's console lines, oldest first; `skipped` older lines of it never arrived.
  addConsoleEntries: (entries: readonly { method: string; args: string[] }[], skipped?: number) => void
  clearConsole: () => void
  setPreviewHalt: (halt: PreviewHalt | null) => void
  setCurrentProject: (id: string) => void
  updateProjectsMeta: (projects: ProjectMeta[]) => void
  bumpProjectVersion: () => void
  setFontPairing: (pairingId: string) => void
  setCustomFonts: (heading: string | null, body: string | null) => void
  clearFontPairing: () => void
  setCurrentFilePath: (path: string | null) => void
  setDirty: (dirty: boolean) => void
  setStoreError: (reason: string | null) => void
  setSavePrompt: (prompt: SavePromptRequest | null) => void
  setPageNotice: (notice: string | null) => void
  setDataFolderProblem: (problem: string | null) => void
}

export type AppState = AppFields & AppActions

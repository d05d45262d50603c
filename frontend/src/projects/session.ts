// What the editors hold besides the open project's content: a shared project that is not stored yet,
// or the text of a file opened from disk. Neither may be written over a stored project.
import { checkDataFolder } from '../files/dataFolder'
import { isDesktopFileOpen } from '../files/desktop'
import { knownFile } from '../files/knownFiles'
import { dropUnsavedCopy, storeUnsavedCopy } from '../files/unsavedCopy'
import { useAppStore, type AppState, type ProjectMeta } from '../store'
import {
  MAX_PROJECTS,
  fullRecord,
  isUnreadableRecord,
  loadProjectsIndex,
  saveProjectData,
  saveProjectsIndex,
  type ProjectContent,
  type ProjectRecord,
} from './storage'

export const SHARED_PROJECT_NAME = 'Shared Project'
export const UNREADABLE_RECORD = 'Its stored record could not be read'

interface SharedSession {
  entry: ProjectMeta
  loaded: ProjectContent
}

let sharedSession: SharedSession | null = null
let contentFromFile = false
// Projects whose stored record could not be read when they were opened: no write replaces such a record.
const unreadableRecords = new Set<string>()

// A share-link start opens its content as a project of its own that is stored only once kept.
export function beginSharedSession(entry: ProjectMeta, loaded: ProjectContent): void {
  sharedSession = { entry, loaded }
  contentFromFile = false
}

export function isUnkeptShare(id: string): boolean {
  return sharedSession?.entry.id === id
}

function sharedContentChanged(state: AppState): boolean {
  if (!sharedSession) return false
  const loaded = sharedSession.loaded
  const current = fullRecord(state)
  return (Object.keys(loaded) as (keyof ProjectContent)[]).some((key) => loaded[key] !== current[key])
}

// The editors now show other content, whose store has not failed yet.
function editorsReplaced(fromFile: boolean): void {
  contentFromFile = fromFile
  const store = useAppStore.getState()
  if (store.storeError !== null) store.setStoreError(null)
}

// The editors now show a stored project again: the project is the document, not a file they showed before,
// whose unsaved copy goes with it (its changes were saved or given up before).
export function projectLoaded(): void {
  dropFileCopy()
  editorsReplaced(false)
  const store = useAppStore.getState()
  if (store.currentFilePath !== null) store.setCurrentFilePath(null)
}

export function fileOpenedIntoEditors(): void {
  dropFileCopy()
  editorsReplaced(true)
}

// The file that was the document before the page restarted is in the editors again; its unsaved copy, if any,
// stays until the file is saved. `fromFile`: opened from disk, not a project saved as that file.
export function fileRestoredIntoEditors(fromFile: boolean): void {
  editorsReplaced(fromFile)
}

// After a project was opened without a readable record: one that is stored but cannot be read (a write cut
// short) stays as it is, and the project button says why the project is not stored.
export function noteUnreadableRecord(id: string): void {
  if (!isUnreadableRecord(id)) return
  unreadableRecords.add(id)
  useAppStore.getState().setStoreError(UNREADABLE_RECORD)
}

function keepSharedProject(): ProjectMeta[] {
  const session = sharedSession!
  const stored = loadProjectsIndex()
  if (stored.length >= MAX_PROJECTS) throw new Error(`Maximum of ${MAX_PROJECTS} projects reached`)
  const projects = [...stored, { ...session.entry, updatedAt: Date.now() }]
  saveProjectsIndex(projects)
  sharedSession = null
  useAppStore.getState().updateProjectsMeta(projects)
  return projects
}

// A shared project that is not stored leaves the list; its link still holds it.
export function dropSharedProject(): void {
  if (!sharedSession) return
  const id = sharedSession.entry.id
  sharedSession = null
  const { projects, updateProjectsMeta } = useAppStore.getState()
  updateProjectsMeta(projects.filter((entry) => entry.id !== id))
}

// Why storage refused a write, in the words the menu and the save prompt use.
export function storeFailureReason(error: unknown): string {
  if (error instanceof Error && (error.message.startsWith('Maximum of ') || error.message === UNREADABLE_RECORD)) return error.message
  if (error instanceof DOMException && error.name === 'QuotaExceededError') return 'Local storage is full'
  return 'Local storage refuses writes'
}

export function notStoredText(reason: string): string {
  return `Not stored: ${reason}`
}

// Writes the open project's record (the full form unless given another), giving a shared project its entry
// first. A refusal reaches the caller, and its reason stays in the store until the project is stored.
export function storeOpenProject(state: AppState, record: ProjectRecord = fullRecord(state)): void {
  const store = useAppStore.getState()
  try {
    if (unreadableRecords.has(state.currentProjectId)) throw new Error(UNREADABLE_RECORD)
    if (isUnkeptShare(state.currentProjectId)) keepSharedProject()
    saveProjectData(state.currentProjectId, record)
  } catch (error) {
    store.setStoreError(storeFailureReason(error))
    throw error
  }
  if (store.storeError !== null) store.setStoreError(null)
}

// As above, but a shared project still as its link holds it is not stored.
export function storeOpenProjectIfChanged(state: AppState, record?: ProjectRecord): void {
  if (isUnkeptShare(state.currentProjectId) && !sharedContentChanged(state)) return
  storeOpenProject(state, record)
}

// Set from Don't Save until the window is gone: a write due meanwhile must not keep the changes again.
let changesGivenUp = false

// The user gave the document's unsaved changes up as the window closes: no later start offers them.
export function giveUpUnsavedChanges(): void {
  changesGivenUp = true
  dropFileCopy()
}

// The window stayed after all: its changes are kept again from the next write on.
export function keepUnsavedChangesAgain(): void {
  changesGivenUp = false
}

const copyNotKept = (reason: string) => `No copy of the changes can be kept (${reason})`
// The reason the dot shows while the open file's copy cannot be written.
let copyFailure: string | null = null

function clearCopyFailure(): void {
  const store = useAppStore.getState()
  if (copyFailure !== null && store.storeError === copyFailure) store.setStoreError(null)
  copyFailure = null
}

// The open file's copy goes (the file was saved, its changes given up, other content took the editors), and
// with it the word that it could not be kept.
export function dropFileCopy(): void {
  dropUnsavedCopy()
  clearCopyFailure()
}

// While a file with unsaved changes is the document, its text is kept in its unsaved copy; while that cannot be
// written, the dot says why.
function keepUnsavedCopy(state: AppState): void {
  if (changesGivenUp || !state.isDirty || !state.currentFilePath) return
  const path = state.currentFilePath
  storeUnsavedCopy({ path, htmlCode: state.htmlCode, cssCode: state.cssCode, jsCode: state.jsCode, file: knownFile(path) }).then(
    () => clearCopyFailure(),
    (reason: unknown) => {
      const store = useAppStore.getState()
      // Only while that file is still the document.
      if (store.currentFilePath !== path) return
      copyFailure = copyNotKept(String(reason))
      store.setStoreError(copyFailure)
    },
  )
}

// The timed write of what the editors hold: the open project, or while a file is the document its unsaved copy.
// Each is followed by a look at whether the data folder still takes writes.
export function autosaveOpenProject(state: AppState): void {
  try {
    if (isDesktopFileOpen(state.currentFilePath)) keepUnsavedCopy(state)
    else storeOpenProjectIfChanged(state)
  } finally {
    checkDataFolder()
  }
}

// The last write before the program quits. It also keeps a project that was saved as a file, whose later
// edits autosave no longer stores; an opened file's text stays out of the project, in its unsaved copy.
export function storeBeforeQuit(state: AppState): void {
  if (isDesktopFileOpen(state.currentFilePath)) keepUnsavedCopy(state)
  if (editorsHoldProjectContent(state)) storeOpenProjectIfChanged(state)
}

// Stores the project that a switch or New Project leaves. Throws when storage refuses, so the caller stops.
export function storeProjectBeingLeft(state: AppState): void {
  // A record that cannot be read stays as it is; unchanged, the project holds nothing else to keep.
  if (unreadableRecords.has(state.currentProjectId) && !state.isDirty) return
  const shared = isUnkeptShare(state.currentProjectId)
  if (!editorsHoldProjectContent(state)) {
    // The editors hold a file's text, which belongs to the file and not to the project being left.
    if (shared) dropSharedProject()
    return
  }
  if (shared) {
    const full = loadProjectsIndex().length >= MAX_PROJECTS
    // An unchanged shared project that finds no room is dropped: its link still holds it.
    if (full && !sharedContentChanged(state)) {
      dropSharedProject()
      return
    }
  }
  storeOpenProject(state)
}

// Store a shared project first when the user renames it, so the new name has an entry to live in.
export function keepBeforeRename(id: string): void {
  if (isUnkeptShare(id)) keepSharedProject()
}

export function projectDeleted(id: string): void {
  if (isUnkeptShare(id)) sharedSession = null
  unreadableRecords.delete(id)
}

// Whether closing now would lose work: unsaved changes, or a project that storage refused. A project whose
// record could not be read, left unchanged, loses nothing.
export function closingLosesWork(state: AppState): boolean {
  if (state.isDirty) return true
  return state.storeError !== null && !unreadableRecords.has(state.currentProjectId)
}

// The list the menu shows: the stored index, and a shared project that is not stored yet at its end.
export function listWithUnkeptShare(projects: ProjectMeta[]): ProjectMeta[] {
  if (!sharedSession || projects.some((entry) => entry.id === sharedSession!.entry.id)) return projects
  return [...projects, sharedSession.entry]
}

// False while the editors hold the text of a file opened from disk: then that text is the file's, and
// storing it as the open project's record would replace the project's own content.
export function editorsHoldProjectContent(state: AppState): boolean {
  return !(contentFromFile && isDesktopFileOpen(state.currentFilePath))
}

// The listed projects that count against the limit: a shared one that is not stored yet does not.
export function storedProjectCount(projects: ProjectMeta[]): number {
  return projects.filter((entry) => !isUnkeptShare(entry.id)).length
}

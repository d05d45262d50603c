// What the editors hold besides the open project's content: a shared project that is not stored yet,
// or the text of a file opened from disk. Neither may be written over a stored project.
import { isDesktopFileOpen } from '../files/desktop'
import { useAppStore, type AppState, type ProjectMeta } from '../store'
import {
  MAX_PROJECTS,
  fullRecord,
  loadProjectsIndex,
  saveProjectData,
  saveProjectsIndex,
  type ProjectContent,
} from './storage'

export const SHARED_PROJECT_NAME = 'Shared Project'

interface SharedSession {
  entry: ProjectMeta
  loaded: ProjectContent
}

let sharedSession: SharedSession | null = null
let contentFromFile = false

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

// The editors now show a stored project again.
export function projectLoaded(): void {
  contentFromFile = false
}

export function fileOpenedIntoEditors(): void {
  contentFromFile = true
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

function dropSharedProject(): void {
  const id = sharedSession?.entry.id
  sharedSession = null
  const { projects, updateProjectsMeta } = useAppStore.getState()
  updateProjectsMeta(projects.filter((entry) => entry.id !== id))
}

// Writes the full record of the open project, giving a shared project its entry first.
export function storeOpenProject(state: AppState): void {
  if (isUnkeptShare(state.currentProjectId)) keepSharedProject()
  saveProjectData(state.currentProjectId, fullRecord(state))
}

// The timed write of the open project; an unchanged shared project is not stored.
export function autosaveOpenProject(state: AppState): void {
  if (isDesktopFileOpen(state.currentFilePath)) return
  if (isUnkeptShare(state.currentProjectId) && !sharedContentChanged(state)) return
  storeOpenProject(state)
}

// Stores the project that a switch or New Project leaves. Throws when storage refuses, so the caller stops.
export function storeProjectBeingLeft(state: AppState): void {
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

export function endSharedSession(id: string): void {
  if (isUnkeptShare(id)) sharedSession = null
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

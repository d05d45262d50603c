import { useAppStore } from '../store'
import { SWITCH_QUESTION, makeWayInEditors } from './leave'
import {
  autosaveOpenProject,
  editorsHoldProjectContent,
  keepBeforeRename,
  listWithUnkeptShare,
  noteUnreadableRecord,
  projectDeleted,
  projectLoaded,
  storeFailureReason,
} from './session'
import { NEW_PROJECT_NAME, createProject, deleteProject, loadProjectData, recordContent, renameProject, touchProject } from './storage'

// What the project menu does with the stored projects. `done`: the menu may close; `failed`: why storage
// refused, which the menu shows while it stays open.
export interface MenuOutcome {
  done(): void
  failed(reason: string): void
}

// A new library array each time: autosave compares by identity, and must see the change to store the project
// it now has (with the fonts it kept) even when the project before was just as empty.
const emptyContent = () => ({ htmlCode: '', cssCode: '', jsCode: '', activeLibraries: [] })

// Loads a stored project into the editors; without a record the panes are empty and the fonts stay.
function loadProject(id: string): void {
  const store = useAppStore.getState()
  const record = loadProjectData(id)
  store.initializeStore(record ? recordContent(record) : emptyContent())
  store.setCurrentProject(id)
  store.bumpProjectVersion()
  projectLoaded()
  if (!record) noteUnreadableRecord(id)
}

export function switchProject(id: string, done: () => void): void {
  const state = useAppStore.getState()
  const left = state.currentProjectId
  // The open project's row loads it only where the editors show an opened file in its place.
  if (id === left && editorsHoldProjectContent(state)) return
  makeWayInEditors(SWITCH_QUESTION, () => {
    try {
      touchProject(left)
    } catch {
      // Only the time of its last change; nothing reads it.
    }
    loadProject(id)
    done()
  })
}

export function newProject({ done, failed }: MenuOutcome): void {
  makeWayInEditors(SWITCH_QUESTION, () => {
    const state = useAppStore.getState()
    let created
    try {
      created = createProject(NEW_PROJECT_NAME)
    } catch (error) {
      // The limit or a full storage: the menu stays open and says why.
      failed(storeFailureReason(error))
      return
    }
    state.updateProjectsMeta(created.projects)
    state.initializeStore(emptyContent())
    state.setCurrentProject(created.meta.id)
    state.bumpProjectVersion()
    projectLoaded()
    done()
  })
}

export function removeProject(id: string, { done, failed }: MenuOutcome): void {
  const state = useAppStore.getState()
  const remove = () => {
    let list
    try {
      list = deleteProject(id)
    } catch (error) {
      failed(storeFailureReason(error))
      return
    }
    projectDeleted(id)
    state.updateProjectsMeta(listWithUnkeptShare(list))
    const first = list[0]
    if (id === state.currentProjectId && first) {
      loadProject(first.id)
      done()
    } else if (useAppStore.getState().storeError !== null) {
      // The room just made may take the open project that storage refused.
      try {
        autosaveOpenProject(useAppStore.getState())
      } catch {
        // Still refused; the menu goes on saying why.
      }
    }
  }
  // The open project goes without being stored, but an opened file's unsaved edits are asked about.
  if (id === state.currentProjectId) makeWayInEditors(SWITCH_QUESTION, remove, { storeLeft: false })
  else remove()
}

// Why storage refused the name, or null once it is kept.
export function renameStoredProject(id: string, name: string): string | null {
  try {
    keepBeforeRename(id)
    useAppStore.getState().updateProjectsMeta(listWithUnkeptShare(renameProject(id, name)))
    return null
  } catch (error) {
    return storeFailureReason(error)
  }
}

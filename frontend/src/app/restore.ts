import { useEffect, useRef } from 'react'
import { generateProjectId, loadProjectData, migrateLegacyCache, recordContent, recoverProjectsIndex } from '../projects/storage'
import { SHARED_PROJECT_NAME, beginSharedSession, noteUnreadableRecord, projectLoaded } from '../projects/session'
import { decodeShareState, sharedProjectFrom } from '../share/shareLink'
import { useAppStore } from '../store'

function restoreSharedProject(fragment: string): boolean {
  if (fragment.length <= 1) return false
  const shared = sharedProjectFrom(decodeShareState(fragment))
  if (!shared) return false
  const store = useAppStore.getState()
  store.initializeStore(shared)
  // The shared content opens as a project of its own, beside the stored ones, and is stored only once
  // it is kept; so it can never land on a stored project's record.
  let stored = recoverProjectsIndex()
  try {
    if (stored.length === 0) stored = migrateLegacyCache()?.projects ?? stored
  } catch {
    // The stored projects stay as they were; the shared content shows all the same.
  }
  const entry = { id: generateProjectId(), name: SHARED_PROJECT_NAME, updatedAt: Date.now() }
  beginSharedSession(entry, shared)
  store.updateProjectsMeta([...stored, entry])
  store.setCurrentProject(entry.id)
  return true
}

function restoreStoredProject(): void {
  const store = useAppStore.getState()
  const projects = recoverProjectsIndex()
  const migrated = projects.length === 0 ? migrateLegacyCache() : null
  if (migrated) {
    store.updateProjectsMeta(migrated.projects)
    store.setCurrentProject(migrated.defaultId)
    if (migrated.data) {
      const { htmlCode, cssCode, jsCode, activeLibraries } = recordContent(migrated.data)
      store.initializeStore({ htmlCode, cssCode, jsCode, activeLibraries })
    }
    return
  }
  const first = projects[0]
  if (!first) return
  store.updateProjectsMeta(projects)
  store.setCurrentProject(first.id)
  const record = loadProjectData(first.id)
  if (record) store.initializeStore(recordContent(record))
  else noteUnreadableRecord(first.id)
}

// Decides what the editors show at start: a project carried by the address, else the first stored one.
export function restoreOnStart(): void {
  projectLoaded()
  if (restoreSharedProject(window.location.hash)) return
  try {
    restoreStoredProject()
  } catch {
    // A storage that refuses writes leaves the editors with what was loaded so far.
  }
}

export function useRestoreOnStart(): void {
  const restored = useRef(false)
  useEffect(() => {
    if (restored.current) return
    restored.current = true
    restoreOnStart()
  }, [])
}

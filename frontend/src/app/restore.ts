import { useEffect, useRef } from 'react'
import { edition } from '../edition'
import { getFileService } from '../files/fileService'
import { noteKnownFile } from '../files/knownFiles'
import { checkDataFolder } from '../files/dataFolder'
import { displayFileName } from '../files/recentFiles'
import { dropUnsavedCopy, isLostCopy, readUnsavedCopy, type LostCopy, type UnsavedCopy } from '../files/unsavedCopy'
import { generateProjectId, loadProjectData, migrateLegacyCache, recordContent, recoverProjectsIndex } from '../projects/storage'
import { SHARED_PROJECT_NAME, beginSharedSession, fileRestoredIntoEditors, noteUnreadableRecord } from '../projects/session'
import { decodeShareState, sharedProjectFrom } from '../share/shareLink'
import { useAppStore } from '../store'
import { readPageSession, watchPageSession, type PageSession } from './pageSession'

export const RESTARTED_NOTICE = 'The page stopped unexpectedly and was restarted.'
export const recoveredNotice = (path: string) => `Unsaved changes to ${displayFileName(path)} were recovered from the last run.`
export const lostNotice = (copy: LostCopy) => `Unsaved changes to ${displayFileName(copy.path)} could not be kept: ${copy.lost}.`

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

// The first stored project, or `preferred` when it is still listed (the one open before a restart).
function restoreStoredProject(preferred?: string): void {
  const store = useAppStore.getState()
  const projects = recoverProjectsIndex()
  const migrated = projects.length === 0 ? migrateLegacyCache() : null
  if (migrated) {
    store.updateProjectsMeta(migrated.projects)
    store.setCurrentProject(migrated.defaultId)
    if (migrated.data) {
      const { htmlCode, cssCode, jsCode, activeLibraries } = recordContent(migrated.data)
      store.initializeStore({ htmlCode, cssCode, jsCode, activeLibraries })
    } else {
      noteUnreadableRecord(migrated.defaultId)
    }
    return
  }
  const open = projects.find((entry) => entry.id === preferred) ?? projects[0]
  if (!open) return
  store.updateProjectsMeta(projects)
  store.setCurrentProject(open.id)
  const record = loadProjectData(open.id)
  if (record) store.initializeStore(recordContent(record))
  else noteUnreadableRecord(open.id)
}

// The file that was the document back in the editors, over the project just restored. A file opened from disk
// has no libraries; a project saved as the file keeps its own.
function restoreFile(path: string, texts: { htmlCode: string; cssCode: string; jsCode: string }, fromFile: boolean): void {
  const store = useAppStore.getState()
  const { htmlCode, cssCode, jsCode } = texts
  store.initializeStore(fromFile ? { htmlCode, cssCode, jsCode, activeLibraries: [] } : { htmlCode, cssCode, jsCode })
  fileRestoredIntoEditors(fromFile)
  store.setCurrentFilePath(path)
}

function restoreUnsavedFile(copy: UnsavedCopy, fromFile: boolean): void {
  if (copy.file) noteKnownFile(copy.path, copy.file)
  restoreFile(copy.path, copy, fromFile)
  useAppStore.getState().setDirty(true)
}

// A file that was the document with no unsaved changes is read again, unless the editors have taken other
// content meanwhile.
async function reopenSavedFile(path: string, fromFile: boolean): Promise<void> {
  const shown = useAppStore.getState().projectVersion
  const opened = await (await getFileService()).openProject(path)
  const { projectVersion, isDirty } = useAppStore.getState()
  if (!opened || projectVersion !== shown || isDirty) return
  noteKnownFile(path, opened.known)
  restoreFile(path, { htmlCode: opened.html, cssCode: opened.css, jsCode: opened.js }, fromFile)
}

// After the page was restarted, the file it had open; at the program's start, a file whose changes the last run
// left unsaved, or the word that they could not be kept. Either way the user is told. The copy is the host's to
// read: content the editors took meanwhile (a file handed over at launch) is not replaced.
async function restoreDocument(restarted: PageSession | null): Promise<void> {
  const store = useAppStore.getState()
  const shown = store.projectVersion
  const found = await readUnsavedCopy()
  if (useAppStore.getState().projectVersion !== shown) return
  const lost = found && isLostCopy(found) ? found : null
  const copy = found && !isLostCopy(found) ? found : null
  // Said once: the next start has nothing more to say about it.
  if (lost) dropUnsavedCopy()
  if (restarted) {
    const path = restarted.filePath
    if (path && copy?.path === path) restoreUnsavedFile(copy, restarted.fromFile)
    else if (path) void reopenSavedFile(path, restarted.fromFile).catch(() => undefined)
    store.setPageNotice(lost?.path === path && path ? `${RESTARTED_NOTICE} ${lostNotice(lost)}` : RESTARTED_NOTICE)
  } else if (copy) {
    restoreUnsavedFile(copy, true)
    store.setPageNotice(recoveredNotice(copy.path))
  } else if (lost) {
    store.setPageNotice(lostNotice(lost))
  }
}

// Decides what the editors show at start: a project carried by the address, else the first stored one; in the
// desktop shell what the page held before it was restarted, or a file's changes that the last run left unsaved.
export function restoreOnStart(): void {
  const restarted = readPageSession()
  if (restoreSharedProject(window.location.hash)) return
  try {
    restoreStoredProject(restarted?.projectId)
  } catch {
    // A storage that refuses writes leaves the editors with what was loaded so far.
  }
  if (!edition().host) return
  checkDataFolder()
  void restoreDocument(restarted).catch(() => undefined)
}

export function useRestoreOnStart(): void {
  const restored = useRef(false)
  useEffect(() => {
    if (restored.current) return
    restored.current = true
    restoreOnStart()
  }, [])
  // Noted from the restore on, so that a restarted page finds it.
  useEffect(() => watchPageSession(), [])
}

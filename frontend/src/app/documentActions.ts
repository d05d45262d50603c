// The document actions that host events start: Open, Save, Save As and Export.
import { flushPendingEdits } from '../editor/pendingEdits'
import { exportProjectZip } from '../files/exportArchive'
import { getFileService } from '../files/fileService'
import { noteKnownFile } from '../files/knownFiles'
import { addRecentFile, displayFileName } from '../files/recentFiles'
import { PRODUCT_TITLE } from '../files/savedDocument'
import { OPEN_QUESTION, makeWayInEditors } from '../projects/leave'
import { dropFileCopy, fileOpenedIntoEditors, storeOpenProject } from '../projects/session'
import { useAppStore } from '../store'
import { askBeforeSaving, openedNotice } from './saveQuestions'

export async function openDocument(path?: string): Promise<void> {
  const service = await getFileService()
  if (!service.isDesktop) return
  const opened = await service.openProject(path)
  if (!opened) return
  // The project being left is stored first, with the keys typed last; unsaved work that cannot be is asked about.
  const go = await new Promise<boolean>((resolve) =>
    makeWayInEditors(OPEN_QUESTION, () => resolve(true), { stay: () => resolve(false) }),
  )
  if (!go) return
  const store = useAppStore.getState()
  store.initializeStore({ htmlCode: opened.html, cssCode: opened.css, jsCode: opened.js, activeLibraries: [] })
  fileOpenedIntoEditors()
  noteKnownFile(opened.filePath, opened.known)
  store.setCurrentFilePath(opened.filePath)
  addRecentFile(opened.filePath)
  // Said once, when it opens: what of the file the editors do not hold.
  store.setPageNotice(openedNotice(opened))
}

function documentWritten(path: string): true {
  dropFileCopy()
  const store = useAppStore.getState()
  store.setCurrentFilePath(path)
  addRecentFile(path)
  store.setDirty(false)
  return true
}

export async function saveDocument(): Promise<boolean> {
  flushPendingEdits()
  const service = await getFileService()
  const state = useAppStore.getState()
  if (!service.isDesktop) {
    storeOpenProject(state)
    state.setDirty(false)
    return true
  }
  const path = await service.saveProject(state.htmlCode, state.cssCode, state.jsCode, state.currentFilePath, askBeforeSaving)
  return path ? documentWritten(path) : false
}

export async function saveDocumentAs(): Promise<boolean> {
  flushPendingEdits()
  const service = await getFileService()
  const { htmlCode, cssCode, jsCode, activeLibraries } = useAppStore.getState()
  if (!service.isDesktop) {
    void exportProjectZip(htmlCode, cssCode, jsCode, activeLibraries).catch(() => undefined)
    return true
  }
  const path = await service.saveProjectAs(htmlCode, cssCode, jsCode)
  return path ? documentWritten(path) : false
}

// Save in the prompt shown before the editors' content is replaced: a file in the desktop shell; in a browser,
// where storing is what failed, the project as a ZIP download.
export async function saveBeforeLeaving(): Promise<boolean> {
  const service = await getFileService()
  return service.isDesktop ? saveDocument() : saveDocumentAs()
}

export async function exportDocument(): Promise<void> {
  flushPendingEdits()
  const { htmlCode, cssCode, jsCode, activeLibraries } = useAppStore.getState()
  await exportProjectZip(htmlCode, cssCode, jsCode, activeLibraries)
}

export function windowTitle(path: string | null, dirty: boolean): string {
  return `${PRODUCT_TITLE} \u2014 ${displayFileName(path)}${dirty ? ' *' : ''}`
}

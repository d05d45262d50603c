// What the editors hold, noted for this page session. When the app page's web process ends, the shell loads the
// page again, and a page session's storage outlives that (the program's end it does not): the page that starts
// again finds what the user had. Only in the desktop shell; in a browser a reload is the user's own doing.
import { edition } from '../edition'
import { editorsHoldProjectContent } from '../projects/session'
import { useAppStore, type AppState } from '../store'

export const PAGE_SESSION_KEY = 'quillpane_page_session'

export interface PageSession {
  projectId: string
  // The file that is the document, if one is; `fromFile`: opened from disk, not a project saved as that file.
  filePath: string | null
  fromFile: boolean
}

// What the page held before it was restarted; null at the program's start.
export function readPageSession(): PageSession | null {
  const storage = edition().pageSessions
  if (!storage) return null
  try {
    const value: unknown = JSON.parse(storage().getItem(PAGE_SESSION_KEY) ?? 'null')
    if (typeof value !== 'object' || value === null) return null
    const { projectId, filePath, fromFile } = value as Record<string, unknown>
    if (typeof projectId !== 'string' || (filePath !== null && typeof filePath !== 'string')) return null
    return { projectId, filePath: filePath || null, fromFile: fromFile === true }
  } catch {
    return null
  }
}

function notePageSession(storage: () => Storage, state: AppState): void {
  const session: PageSession = {
    projectId: state.currentProjectId,
    filePath: state.currentFilePath,
    fromFile: !editorsHoldProjectContent(state),
  }
  try {
    storage().setItem(PAGE_SESSION_KEY, JSON.stringify(session))
  } catch {
    // A restart then starts as the program does.
  }
}

// Notes what the editors hold now and whenever it changes; gives the function that stops it.
export function watchPageSession(): () => void {
  const storage = edition().pageSessions
  if (!storage) return () => undefined
  notePageSession(storage, useAppStore.getState())
  return useAppStore.subscribe((state, previous) => {
    if (state.currentProjectId !== previous.currentProjectId || state.currentFilePath !== previous.currentFilePath) notePageSession(storage, state)
  })
}

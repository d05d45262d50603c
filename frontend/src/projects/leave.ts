// Before other content replaces the editors' (a switch, a new project, an opened file), the project being left
// is stored; where that would lose the user's work, the save prompt asks first.
import { flushPendingEdits } from '../editor/pendingEdits'
import { useAppStore } from '../store'
import {
  dropSharedProject,
  editorsHoldProjectContent,
  isUnkeptShare,
  storeFailureReason,
  storeProjectBeingLeft,
} from './session'

export type SaveChoice = 'saved' | 'discard' | 'cancel'

// The close prompt's question, in the words of what replaces the editors' content.
export const SWITCH_QUESTION = 'Save before switching projects?'
export const OPEN_QUESTION = 'Save before opening the file?'

let settle: ((choice: SaveChoice) => void) | null = null

// Shows the save prompt and gives the user's choice. A newer question cancels one still open.
export function askToSave(question: string, reason: string | null): Promise<SaveChoice> {
  settle?.('cancel')
  return new Promise((resolve) => {
    const own = (choice: SaveChoice) => {
      if (settle !== own) return
      settle = null
      useAppStore.getState().setSavePrompt(null)
      resolve(choice)
    }
    settle = own
    useAppStore.getState().setSavePrompt({ question, reason })
  })
}

export function answerSavePrompt(choice: SaveChoice): void {
  settle?.(choice)
}

interface LeaveOptions {
  // False where the project being left is not to be kept (it is being deleted).
  storeLeft?: boolean
  stay?: () => void
}

// Calls `leave` once the editors may take other content: at once when the project being left is stored,
// or holds nothing to lose. An opened file with unsaved edits, or a project the storage refuses, asks first:
// Save or Don't Save go on, Cancel leaves everything as it was and calls `stay`.
export function makeWayInEditors(question: string, leave: () => void, { storeLeft = true, stay }: LeaveOptions = {}): void {
  // Keys typed just before belong to what is being left.
  flushPendingEdits()
  const state = useAppStore.getState()
  let reason: string | null = null
  if (editorsHoldProjectContent(state) || !state.isDirty) {
    if (!storeLeft) return leave()
    try {
      storeProjectBeingLeft(state)
      return leave()
    } catch (error) {
      reason = storeFailureReason(error)
    }
  }
  void askToSave(question, reason).then((choice) => {
    if (choice === 'cancel') return stay?.()
    // Not stored, a shared project leaves the list; its link still holds it.
    if (isUnkeptShare(useAppStore.getState().currentProjectId)) dropSharedProject()
    leave()
  })
}

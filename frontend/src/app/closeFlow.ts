import { useCallback, useRef, useState } from 'react'
import { flushPendingEdits } from '../editor/pendingEdits'
import { edition } from '../edition'
import { closingLosesWork, giveUpUnsavedChanges, keepUnsavedChangesAgain } from '../projects/session'
import { useAppStore } from '../store'
import { hostCommands } from '../host/protocol'

// Lets the host close the window; until then it holds every close back.
export async function invokeFinishClose(): Promise<void> {
  const { invoke } = await import('../host/core')
  await invoke(hostCommands.finishClose)
}

export interface CloseFlow {
  saveDialogOpen: boolean
  startCloseFlow: () => Promise<void>
  cancelClose: () => void
  saveAndClose: () => Promise<void>
  discardAndClose: () => Promise<void>
}

// The root's close prompt state: `saveDialogOpen` renders the prompt, `closePending` says a close waits.
export function useCloseFlow(saveDocument: () => Promise<boolean>, finishClose = invokeFinishClose): CloseFlow {
  const [saveDialogOpen, setSaveDialogOpen] = useState(false)
  const closePending = useRef(false)
  const save = useRef(saveDocument)
  save.current = saveDocument
  const finish = useRef(finishClose)
  finish.current = finishClose

  const startCloseFlow = useCallback(async () => {
    // Only the desktop shell's window closes under the page.
    if (!edition().host) return
    flushPendingEdits()
    // A project that storage refused is asked about too: closing would lose it.
    if (!closingLosesWork(useAppStore.getState())) {
      await finish.current()
      return
    }
    closePending.current = true
    setSaveDialogOpen(true)
  }, [])

  const cancelClose = useCallback(() => {
    closePending.current = false
    setSaveDialogOpen(false)
  }, [])

  const discardAndClose = useCallback(async () => {
    closePending.current = false
    setSaveDialogOpen(false)
    // The changes are given up: no later start offers them again.
    giveUpUnsavedChanges()
    // A failed finish leaves the window open, with its changes, and the flow idle; the next close request starts again.
    await finish.current().catch(keepUnsavedChangesAgain)
  }, [])

  const saveAndClose = useCallback(async () => {
    let saved: boolean
    try {
      saved = await save.current()
    } catch {
      // A failed save leaves the prompt open and the close pending; the user can choose again.
      return
    }
    if (!saved) return
    if (!closePending.current) {
      // Cancel was chosen while the save ran.
      setSaveDialogOpen(false)
      return
    }
    closePending.current = false
    setSaveDialogOpen(false)
    await finish.current().catch(() => undefined)
  }, [])

  return { saveDialogOpen, startCloseFlow, cancelClose, saveAndClose, discardAndClose }
}

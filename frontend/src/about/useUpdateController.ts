import { useCallback, useLayoutEffect, useRef, useState } from 'react'
import {
  describeUpdateResult,
  invokeCancelUpdateCheck,
  invokeCancelUpdateInstall,
  invokeCheckForUpdates,
  invokeInstallUpdate,
} from './updates'

// Host failures arrive as plain sentences, not Error objects, so they show the dialog's fixed texts.
function failureText(error: unknown, fallback: string): string {
  return error instanceof Error ? error.message : fallback
}

const INSTALL_FAILED = 'Update install failed: '

// An install that failed on its way says why, and what the system holds now (a package the system install
// left half-done): under the fixed text, the host's reason as a sentence of its own.
function installFailureReason(error: unknown): string | null {
  if (typeof error !== 'string' || !error.startsWith(INSTALL_FAILED)) return null
  const reason = error.slice(INSTALL_FAILED.length)
  if (reason === '') return null
  const sentence = reason[0].toUpperCase() + reason.slice(1)
  return /[.!?]$/.test(sentence) ? sentence : `${sentence}.`
}

const ignore = () => {}

export interface UpdateController {
  statusText: string | null
  statusReason: string | null
  busy: boolean
  // An install this controller started is running, and whether its Stop Download was pressed.
  installing: boolean
  stopping: boolean
  updateOffered: boolean
  check(): Promise<void>
  install(): Promise<void>
  stopInstall(): void
  // Ends the check the dialog is waiting for; an install goes on.
  endCheck(): void
}

// The About dialog's update check and install, for as long as the dialog is open: results that arrive after
// it has closed are dropped. With `autoCheck` it checks on mount and on each turn from false to true.
export function useUpdateController(autoCheck: boolean): UpdateController {
  const [statusText, setStatusText] = useState<string | null>(null)
  const [statusReason, setStatusReason] = useState<string | null>(null)
  const [busy, setBusy] = useState(false)
  const [installing, setInstalling] = useState(false)
  const [stopping, setStopping] = useState(false)
  const mounted = useRef(false)
  const autoCheckSeen = useRef(false)
  // The host runs one check at a time and ends the one before when a new one starts: only the latest
  // check's outcome is shown, and closing the dialog ends it.
  const latestCheck = useRef(0)
  const checkRunning = useRef(false)

  useLayoutEffect(() => {
    mounted.current = true
    return () => {
      mounted.current = false
    }
  }, [])

  const show = useCallback((text: string | null, stillBusy: boolean, reason: string | null = null) => {
    if (!mounted.current) return
    setStatusText(text)
    setStatusReason(reason)
    setBusy(stillBusy)
  }, [])

  const check = useCallback(async () => {
    const run = ++latestCheck.current
    checkRunning.current = true
    show('Checking for updates…', true)
    let text: string
    try {
      text = describeUpdateResult(await invokeCheckForUpdates('beta'))
    } catch (error) {
      text = failureText(error, 'Update check failed.')
    }
    if (run !== latestCheck.current) return
    checkRunning.current = false
    show(text, false)
  }, [show])

  const install = useCallback(async () => {
    setInstalling(true)
    setStopping(false)
    show('Downloading update…', true)
    try {
      // Success never comes back: the host restarts the program, and the dialog keeps its installing look.
      await invokeInstallUpdate('beta')
    } catch (error) {
      if (mounted.current) setInstalling(false)
      show(failureText(error, 'Update install failed.'), false, installFailureReason(error))
    }
  }, [show])

  const stopInstall = useCallback(() => {
    setStopping(true)
    invokeCancelUpdateInstall().catch(ignore)
  }, [])

  const endCheck = useCallback(() => {
    if (checkRunning.current) invokeCancelUpdateCheck().catch(ignore)
  }, [])

  // A layout effect, so the dialog is never painted without "Checking for updates…" first; the ref also keeps
  // a development double mount from checking twice. A prop that stays true starts nothing.
  useLayoutEffect(() => {
    if (autoCheck && !autoCheckSeen.current) void check()
    autoCheckSeen.current = autoCheck
  }, [autoCheck, check])

  const updateOffered = statusText?.startsWith('Update available') === true
  return { statusText, statusReason, busy, installing, stopping, updateOffered, check, install, stopInstall, endCheck }
}

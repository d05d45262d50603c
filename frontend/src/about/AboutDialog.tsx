import { useCallback, useLayoutEffect, useRef, useState, type MouseEvent } from 'react'
import { Modal, TipButton, uiTips } from '../ui'
import {
  FEEDBACK_EMAIL,
  PRODUCT_TITLE,
  PUBLISHER_NAME,
  PUBLISHER_URL,
  RELEASE_LABEL,
  VERSION_LABEL,
} from './constants'
import { buildBugReportMailto, openExternalUrl } from './links'
import {
  describeUpdateResult,
  invokeCancelUpdateCheck,
  invokeCancelUpdateInstall,
  invokeCheckForUpdates,
  invokeInstallUpdate,
} from './updates'

interface AboutDialogProps {
  onClose: () => void
  autoCheckUpdates?: boolean
}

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

export function AboutDialog({ onClose, autoCheckUpdates = false }: AboutDialogProps) {
  const [statusText, setStatusText] = useState<string | null>(null)
  const [statusReason, setStatusReason] = useState<string | null>(null)
  const [busy, setBusy] = useState(false)
  // An install this dialog started is running, and whether its Stop Download was pressed.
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

  // Results that arrive after the dialog has closed are dropped.
  const show = useCallback((text: string | null, stillBusy: boolean, reason: string | null = null) => {
    if (!mounted.current) return
    setStatusText(text)
    setStatusReason(reason)
    setBusy(stillBusy)
  }, [])

  const runUpdateCheck = useCallback(async () => {
    const check = ++latestCheck.current
    checkRunning.current = true
    show('Checking for updates…', true)
    let text: string
    try {
      text = describeUpdateResult(await invokeCheckForUpdates('beta'))
    } catch (error) {
      text = failureText(error, 'Update check failed.')
    }
    if (check !== latestCheck.current) return
    checkRunning.current = false
    show(text, false)
  }, [show])

  const runUpdateInstall = useCallback(async () => {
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

  const stopUpdateInstall = () => {
    setStopping(true)
    invokeCancelUpdateInstall().catch(ignore)
  }

  // Every way of closing ends the check the dialog is waiting for; an install goes on.
  const close = useCallback(() => {
    if (checkRunning.current) invokeCancelUpdateCheck().catch(ignore)
    onClose()
  }, [onClose])

  // Checks on mount and on each turn of the prop from false to true; a prop that stays true starts nothing.
  // A layout effect, so the dialog is never painted without "Checking for updates…" first; the ref also keeps
  // a development double mount from checking twice.
  useLayoutEffect(() => {
    if (autoCheckUpdates && !autoCheckSeen.current) void runUpdateCheck()
    autoCheckSeen.current = autoCheckUpdates
  }, [autoCheckUpdates, runUpdateCheck])

  const openPublisher = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault()
    void openExternalUrl(PUBLISHER_URL)
  }

  const updateOffered = statusText?.startsWith('Update available') === true

  return (
    <Modal onDismiss={close} width="narrow" backdropTestId="about-backdrop" aria-labelledby="about-dialog-title">
      <div className="flex flex-col items-center text-center px-6 pt-8 pb-6">
        <div
          aria-hidden="true"
          className="w-16 h-16 mb-4 flex items-center justify-center rounded-2xl bg-linear-to-br from-indigo-500 to-purple-600 text-xl font-bold text-white shadow-lg shadow-indigo-500/30"
        >
          QP
        </div>
        <h2 id="about-dialog-title" className="text-base font-semibold ui-text">
          {PRODUCT_TITLE}
        </h2>
        <p className="mt-1 text-xs ui-text-muted">{VERSION_LABEL}</p>
        <span className="mt-2 px-2 py-0.5 rounded-full border border-amber-500/25 bg-amber-500/15 text-[10px] font-medium text-amber-400">
          {RELEASE_LABEL}
        </span>
        <p className="mt-5 text-sm ui-text-muted">
          <a
            href={PUBLISHER_URL}
            target="_blank"
            rel="noopener noreferrer"
            onClick={openPublisher}
            className="hover:text-indigo-300 transition-colors"
          >
            Built with{' '}
            <span role="img" aria-label="love">
              ❤️
            </span>{' '}
            by {PUBLISHER_NAME}{' '}
            <span role="img" aria-label="llama">
              🦙
            </span>
          </a>
        </p>
      </div>

      <div className="flex flex-col gap-2 px-6 py-4 border-t ui-border">
        <TipButton
          tip={uiTips.aboutCheckUpdates}
          onClick={() => void runUpdateCheck()}
          disabled={busy}
          className="w-full py-2 rounded-lg bg-indigo-600 hover:bg-indigo-500 text-sm font-medium text-white transition-colors disabled:opacity-50"
        >
          {busy ? 'Please wait…' : 'Check for Updates'}
        </TipButton>
        {updateOffered ? (
          <TipButton
            tip={uiTips.aboutInstallUpdate}
            onClick={() => void runUpdateInstall()}
            disabled={busy}
            className="w-full py-2 rounded-lg ui-bg-elevated ui-text hover:bg-[var(--ui-border)] text-sm font-medium transition-colors disabled:opacity-50"
          >
            Download &amp; Install
          </TipButton>
        ) : null}
        {installing ? (
          <TipButton
            tip={uiTips.aboutStopDownload}
            onClick={stopUpdateInstall}
            disabled={stopping}
            className="w-full py-2 rounded-lg ui-bg-elevated ui-text hover:bg-[var(--ui-border)] text-sm font-medium transition-colors disabled:opacity-50"
          >
            Stop Download
          </TipButton>
        ) : null}
        {/* A live region present from the start, without a box of its own: a status line that appears in it is read
            out, which one that comes with its own region is not. */}
        <div aria-live="polite" className="contents">
          {statusText ? (
            <p role="status" className="text-[10px] text-center ui-text-faint">
              {statusText}
            </p>
          ) : null}
        </div>
        {statusReason ? (
          <p role="note" className="text-[10px] text-center ui-text-faint">
            {statusReason}
          </p>
        ) : null}
      </div>

      <div className="flex flex-col gap-2 px-6 py-4 border-t ui-border">
        <p className="text-xs text-center ui-text-muted">Found a bug or have feedback?</p>
        <a
          href={buildBugReportMailto()}
          title={uiTips.aboutBugReport}
          className="block w-full py-2 rounded-lg ui-bg-elevated ui-text hover:bg-[var(--ui-border)] text-sm font-medium text-center transition-colors"
        >
          Report a Bug
        </a>
        <p className="text-[10px] text-center ui-text-faint">{FEEDBACK_EMAIL}</p>
      </div>

      <div className="flex justify-end px-6 py-3 border-t ui-border">
        <TipButton
          tip={uiTips.modalClose}
          onClick={close}
          className="px-3 py-1.5 rounded-md ui-bg-elevated ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] text-xs transition-colors"
        >
          Close
        </TipButton>
      </div>
    </Modal>
  )
}

import { useCallback, type MouseEvent } from 'react'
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
import { useUpdateController } from './useUpdateController'

interface AboutDialogProps {
  onClose: () => void
  autoCheckUpdates?: boolean
}

export function AboutDialog({ onClose, autoCheckUpdates = false }: AboutDialogProps) {
  const updates = useUpdateController(autoCheckUpdates)
  const { statusText, statusReason, busy, installing, stopping, updateOffered, endCheck } = updates

  // Every way of closing ends the check the dialog is waiting for; an install goes on.
  const close = useCallback(() => {
    endCheck()
    onClose()
  }, [endCheck, onClose])

  const openPublisher = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault()
    void openExternalUrl(PUBLISHER_URL)
  }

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
          onClick={() => void updates.check()}
          disabled={busy}
          className="w-full py-2 rounded-lg bg-indigo-600 hover:bg-indigo-500 text-sm font-medium text-white transition-colors disabled:opacity-50"
        >
          {busy ? 'Please wait…' : 'Check for Updates'}
        </TipButton>
        {updateOffered ? (
          <TipButton
            tip={uiTips.aboutInstallUpdate}
            onClick={() => void updates.install()}
            disabled={busy}
            className="w-full py-2 rounded-lg ui-bg-elevated ui-text hover:bg-[var(--ui-border)] text-sm font-medium transition-colors disabled:opacity-50"
          >
            Download &amp; Install
          </TipButton>
        ) : null}
        {installing ? (
          <TipButton
            tip={uiTips.aboutStopDownload}
            onClick={updates.stopInstall}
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

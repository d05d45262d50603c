import { useState, type RefObject } from 'react'
import { flushPendingEdits } from '../editor/pendingEdits'
import { exportProjectZip } from '../files/exportArchive'
import { useAppStore } from '../store'
import { TipButton, uiTips } from '../ui'
import { copyShareLink, encodeShareState } from './shareLink'

export const SHARE_MESSAGE_MS = 2500
export const EXPORT_MESSAGE_MS = 2000
export const LINK_COPIED = 'Link copied!'
export const LINK_NOT_COPIED = 'Could not copy link'
export const ZIP_EXPORTED = 'ZIP exported!'
// Where the Share bubble sits when the Libs button cannot be measured: below a 48 px toolbar.
const FALLBACK_BUBBLE_TOP = 48 + 6

export function ShareButton({ libsButtonRef }: { libsButtonRef?: RefObject<HTMLElement | null> }) {
  const [shareMessage, setShareMessage] = useState<string | null>(null)
  const [bubbleTop, setBubbleTop] = useState(FALLBACK_BUBBLE_TOP)

  const handleShareClick = async () => {
    flushPendingEdits()
    const copied = await copyShareLink(encodeShareState(useAppStore.getState()))
    const libs = libsButtonRef?.current
    setBubbleTop(libs ? libs.getBoundingClientRect().bottom + 6 : FALLBACK_BUBBLE_TOP)
    setShareMessage(copied ? LINK_COPIED : LINK_NOT_COPIED)
    // Never cancelled: each timer clears whatever message is shown when it fires.
    window.setTimeout(() => setShareMessage(null), SHARE_MESSAGE_MS)
  }

  return (
    <div className="relative shrink-0">
      <TipButton
        tip={uiTips.share}
        onClick={() => void handleShareClick()}
        className="px-2 py-1 text-[11px] rounded-md ui-bg-elevated ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] transition-colors"
      >
        Share
      </TipButton>
      {shareMessage ? (
        <div
          role="status"
          data-preview-cover="visual"
          className={`fixed z-[10000] px-3 py-1.5 text-white text-[10px] rounded shadow-lg whitespace-nowrap pointer-events-none ${shareMessage === LINK_COPIED ? 'bg-emerald-600' : 'bg-red-600'}`}
          style={{ top: bubbleTop, right: 16 }}
        >
          {shareMessage}
        </div>
      ) : null}
    </div>
  )
}

export function ExportButton() {
  const [exportMessage, setExportMessage] = useState<string | null>(null)

  const handleExportClick = async () => {
    flushPendingEdits()
    const { htmlCode, cssCode, jsCode, activeLibraries } = useAppStore.getState()
    // A cancelled save dialog is no export: no message then.
    if (!(await exportProjectZip(htmlCode, cssCode, jsCode, activeLibraries))) return
    setExportMessage(ZIP_EXPORTED)
    window.setTimeout(() => setExportMessage(null), EXPORT_MESSAGE_MS)
  }

  return (
    <div className="relative shrink-0">
      <TipButton
        tip={uiTips.export}
        shortcut="Ctrl+Shift+E"
        onClick={() => void handleExportClick().catch(() => undefined)}
        className="px-2 py-1 text-[11px] rounded-md bg-indigo-600 text-white hover:bg-indigo-500 transition-colors whitespace-nowrap"
      >
        Export
      </TipButton>
      {exportMessage ? (
        <div
          role="status"
          data-preview-cover="visual"
          className="absolute right-0 top-full mt-1 px-3 py-1.5 bg-emerald-600 text-white text-[10px] rounded shadow-lg z-50 whitespace-nowrap"
        >
          {exportMessage}
        </div>
      ) : null}
    </div>
  )
}

import { notStoredText } from '../projects/session'
import { Modal } from '../ui'

interface SaveChangesDialogProps {
  fileName: string
  // What the prompt asks; a switch or an open asks in its own words.
  question?: string
  // Why the project is not stored, when that is what would be lost.
  reason?: string | null
  onSave: () => void
  onDiscard: () => void
  onCancel: () => void
}

const buttonBase = 'px-3 py-1.5 text-xs rounded-md transition-colors'

// Escape does not dismiss it: only its three buttons answer it. Like every modal it takes the focus (Cancel, the
// first button, which loses nothing) and gives it back when it goes.
export function SaveChangesDialog({
  fileName,
  question = 'Save before closing?',
  reason = null,
  onSave,
  onDiscard,
  onCancel,
}: SaveChangesDialogProps) {
  return (
    <Modal layer="prompt" width="wide" aria-labelledby="save-changes-title">
      <div className="px-5 py-4 border-b ui-border">
        <h2 id="save-changes-title" className="text-sm font-semibold ui-text">
          Save changes?
        </h2>
        <p className="text-xs ui-text-muted leading-relaxed mt-1">
          {fileName} has unsaved changes. {question}
        </p>
        {reason === null ? null : <p className="text-xs text-red-400 leading-relaxed mt-1">{notStoredText(reason)}</p>}
      </div>
      <div className="px-5 py-4 flex justify-end gap-2">
        <button
          type="button"
          onClick={onCancel}
          className={`${buttonBase} ui-bg-elevated ui-text-muted hover:bg-[var(--ui-border)]`}
        >
          Cancel
        </button>
        <button
          type="button"
          onClick={onDiscard}
          className={`${buttonBase} ui-bg-elevated ui-text-muted hover:bg-[var(--ui-border)] hover:text-red-400`}
        >
          Don&apos;t Save
        </button>
        <button type="button" onClick={onSave} className={`${buttonBase} bg-indigo-600 hover:bg-indigo-500 text-white`}>
          Save
        </button>
      </div>
    </Modal>
  )
}

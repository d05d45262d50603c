import { Modal, isMacPlatform, macifyShortcut } from '../ui'
import { shortcutList } from './shortcutList'

interface ShortcutsModalProps {
  onClose: () => void
}

export function ShortcutsModal({ onClose }: ShortcutsModalProps) {
  return (
    <Modal onDismiss={onClose} width="wide" aria-label="Keyboard Shortcuts">
      <div className="flex items-center justify-between px-5 py-3 border-b ui-border">
        <h2 className="text-sm font-semibold ui-text">Keyboard Shortcuts</h2>
        <button
          type="button"
          onClick={onClose}
          className="text-[10px] px-1.5 py-0.5 rounded border ui-border ui-text-faint hover:ui-text transition-colors"
        >
          Esc
        </button>
      </div>
      <div className="px-5 py-3 max-h-[60vh] overflow-y-auto">
        {shortcutList.map((row) => (
          <div key={row.keys} className="flex items-center justify-between gap-4 py-2 border-b border-[#1b1f27] last:border-b-0">
            <span className="text-xs ui-text-muted">{row.action}</span>
            <kbd className="px-2 py-0.5 text-[10px] font-mono ui-bg-base border ui-border rounded ui-text whitespace-nowrap">
              {macifyShortcut(row.keys)}
            </kbd>
          </div>
        ))}
      </div>
      {isMacPlatform() ? null : (
        <div className="px-5 py-2 border-t ui-border text-center text-[10px] ui-text-faint">On macOS, use ⌘ instead of Ctrl</div>
      )}
    </Modal>
  )
}

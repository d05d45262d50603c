import { useAppStore } from '../store'

// A line under the toolbar about how this page started (restarted, changes recovered) or what an opened file
// left out, until dismissed. It wraps: every word of it matters.
export function PageNotice() {
  const notice = useAppStore((s) => s.pageNotice)
  const setPageNotice = useAppStore((s) => s.setPageNotice)
  if (notice === null) return null
  return (
    <div role="status" className="flex items-center gap-2 px-4 py-1 text-[11px] ui-bg-panel ui-text border-b ui-border shrink-0">
      <span className="w-1.5 h-1.5 rounded-full shrink-0 bg-amber-400" />
      <span className="flex-1 min-w-0 break-words">{notice}</span>
      <button
        type="button"
        onClick={() => setPageNotice(null)}
        className="px-2 py-0.5 rounded ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] transition-colors"
      >
        Dismiss
      </button>
    </div>
  )
}

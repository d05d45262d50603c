import { nothingKeptText } from '../files/dataFolder'
import { useAppStore } from '../store'

// Under the toolbar: while the data folder takes no writes, a line that says so; and one line about how this
// page started (restarted, changes recovered) or what an opened file left out, until dismissed. Both wrap:
// every word of them matters.
export function PageNotice() {
  const notice = useAppStore((s) => s.pageNotice)
  const setPageNotice = useAppStore((s) => s.setPageNotice)
  const folderProblem = useAppStore((s) => s.dataFolderProblem)
  return (
    <>
      {folderProblem === null ? null : (
        <div role="alert" className="flex items-center gap-2 px-4 py-1 text-[11px] ui-bg-panel text-red-400 border-b ui-border shrink-0">
          <span className="w-1.5 h-1.5 rounded-full shrink-0 bg-red-500" />
          <span className="flex-1 min-w-0 break-words">
            {nothingKeptText(folderProblem)}
          </span>
        </div>
      )}
      {notice === null ? null : <StartNotice notice={notice} dismiss={() => setPageNotice(null)} />}
    </>
  )
}

function StartNotice({ notice, dismiss }: { notice: string; dismiss: () => void }) {
  return (
    <div role="status" className="flex items-center gap-2 px-4 py-1 text-[11px] ui-bg-panel ui-text border-b ui-border shrink-0">
      <span className="w-1.5 h-1.5 rounded-full shrink-0 bg-amber-400" />
      <span className="flex-1 min-w-0 break-words">{notice}</span>
      <button
        type="button"
        onClick={dismiss}
        className="px-2 py-0.5 rounded ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] transition-colors"
      >
        Dismiss
      </button>
    </div>
  )
}

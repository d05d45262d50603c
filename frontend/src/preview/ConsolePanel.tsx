import { useEffect, useRef } from 'react'
import { useAppStore } from '../store'
import { TipButton, uiTips } from '../ui'
import { consoleStyleOf } from './constants'
import { countByMethod } from './consoleMessage'

function plural(count: number, word: string): string {
  return `${count} ${word}${count > 1 ? 's' : ''}`
}

export function ConsolePanel() {
  const entries = useAppStore((s) => s.consoleEntries)
  const endRef = useRef<HTMLDivElement>(null)
  const errors = countByMethod(entries, 'error')
  const warns = countByMethod(entries, 'warn')

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ behavior: 'smooth' })
  }, [entries])

  return (
    <div className="flex flex-col h-full ui-bg-panel" data-testid="console-view">
      <div className="flex items-center justify-between px-3 py-1 border-b ui-border shrink-0">
        <div className="flex items-center gap-2">
          <span className="text-[10px] font-semibold uppercase tracking-wider ui-text-muted">Console</span>
          <span className="text-[10px] ui-text-faint" data-testid="console-count">{entries.length}</span>
          {errors > 0 && (
            <span className="px-1.5 rounded-full text-[10px] bg-red-500/20 text-red-400">{plural(errors, 'error')}</span>
          )}
          {warns > 0 && (
            <span className="px-1.5 rounded-full text-[10px] bg-amber-500/20 text-amber-400">{plural(warns, 'warn')}</span>
          )}
        </div>
        <div className="flex items-center gap-1">
          <TipButton
            tip={uiTips.consoleClear}
            onClick={() => useAppStore.getState().clearConsole()}
            className="px-2 py-0.5 text-[10px] rounded ui-text-faint hover:ui-text hover:ui-bg-elevated transition-colors"
          >
            Clear
          </TipButton>
          <TipButton
            tip={uiTips.consoleClose}
            namedByTip
            onClick={() => useAppStore.getState().toggleConsole()}
            className="px-2 py-0.5 text-[10px] rounded ui-text-faint hover:ui-text hover:ui-bg-elevated transition-colors"
          >
            {'\u2715'}
          </TipButton>
        </div>
      </div>
      <div role="log" aria-label="Console" className="flex-1 overflow-auto font-mono text-xs" data-testid="console-list">
        {entries.length === 0 ? (
          <div className="px-3 py-2 ui-text-faint">No console output yet</div>
        ) : (
          entries.map((entry) => {
            const style = consoleStyleOf(entry.method)
            return (
              <div
                key={entry.id}
                data-method={entry.method}
                className={`px-3 py-1 border-l-2 border-b border-b-neutral-800/40 ${style.border} ${style.text} ${style.background}`}
              >
                {entry.args.join(' ')}
              </div>
            )
          })
        )}
        <div ref={endRef} />
      </div>
    </div>
  )
}

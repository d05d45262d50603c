import type { PreviewBackground, PreviewSandbox } from '../store'
import { previewBackgroundIcons, previewViewports } from './constants'

interface PreviewToolbarProps {
  viewport: number | null
  onViewportChange: (value: number | null) => void
  consoleOpen: boolean
  onToggleConsole: () => void
  errorCount: number
  background: PreviewBackground
  onCycleBackground: () => void
  sandboxMode: PreviewSandbox
  onToggleSandbox: () => void
}

const button = 'px-2 py-0.5 rounded text-[11px] transition-colors'
const active = 'bg-indigo-500/20 text-indigo-300'
const inactive = 'ui-text-faint hover:ui-text'

export function PreviewToolbar(props: PreviewToolbarProps) {
  const relaxed = props.sandboxMode === 'relaxed'
  return (
    <div className="flex items-center justify-between px-3 py-1.5 ui-bg-panel border-b ui-border shrink-0">
      <div className="flex items-center gap-1">
        <span className="w-2 h-2 rounded-full bg-emerald-500 mr-1" />
        <span className="text-xs font-medium ui-text-muted mr-2">Preview</span>
        {previewViewports.map((entry) => (
          <button
            key={entry.label}
            type="button"
            className={`${button} ${entry.value === props.viewport ? active : inactive}`}
            aria-pressed={entry.value === props.viewport}
            onClick={() => props.onViewportChange(entry.value)}
          >
            {entry.value === null ? (
              entry.label
            ) : (
              // Read as two words ("Mobile 375"), drawn as the label with the width in small type after it.
              <>
                <span className="sr-only">{`${entry.label} ${entry.value}`}</span>
                <span aria-hidden="true">{entry.label}</span>
                <span aria-hidden="true" className="ml-1 text-[9px] opacity-70">{entry.value}</span>
              </>
            )}
          </button>
        ))}
      </div>
      <div className="flex items-center gap-1">
        <button
          type="button"
          className={`${button} ${relaxed ? 'bg-amber-500/20 text-amber-400' : inactive}`}
          title={
            relaxed
              ? 'Relaxed sandbox \u2014 less isolation; use only with trusted HTML.'
              : 'Strict sandbox (scripts only). Click for relaxed mode (forms, popups).'
          }
          onClick={props.onToggleSandbox}
        >
          {relaxed ? 'Relaxed' : 'Sandbox'}
        </button>
        <button
          type="button"
          className={`${button} ${inactive}`}
          title={`Preview background: ${props.background}`}
          aria-label={`Preview background: ${props.background}`}
          onClick={props.onCycleBackground}
        >
          {previewBackgroundIcons[props.background] ?? previewBackgroundIcons.white}
        </button>
      </div>
      <div className="flex items-center">
        <button
          type="button"
          className={`${button} flex items-center gap-1 ${props.consoleOpen ? active : inactive}`}
          aria-pressed={props.consoleOpen}
          onClick={props.onToggleConsole}
        >
          Console
          {props.errorCount > 0 && (
            <span className="px-1.5 rounded-full text-[9px] bg-red-500/30 text-red-400">{props.errorCount}</span>
          )}
        </button>
      </div>
    </div>
  )
}

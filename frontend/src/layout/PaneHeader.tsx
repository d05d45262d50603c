import { paneColors, paneLabels, paneTips } from '../editor/panes'
import type { PaneId } from '../store'
import { TipButton, Tooltip, uiTips } from '../ui'

interface PaneHeaderProps {
  pane: PaneId
  isMaximized: boolean
  onMaximize: () => void
  onActivate: () => void
}

export function PaneHeader({ pane, isMaximized, onMaximize, onActivate }: PaneHeaderProps) {
  const tip = isMaximized ? uiTips.paneRestore : uiTips.paneMaximize
  return (
    <div
      className="flex items-center justify-between px-3 py-1.5 ui-bg-panel border-b border ui-border shrink-0 cursor-pointer select-none"
      data-pane-header={pane}
      onClick={onActivate}
      onDoubleClick={onMaximize}
    >
      <div className="flex items-center gap-2">
        <span className="w-2 h-2 rounded-full" style={{ backgroundColor: paneColors[pane] }} />
        <Tooltip tip={uiTips[paneTips[pane]]}>
          <span className="text-xs font-medium ui-text-muted">{paneLabels[pane]}</span>
        </Tooltip>
      </div>
      <TipButton
        tip={tip}
        aria-label={`${paneLabels[pane]}: ${tip}`}
        className="text-[10px] ui-text-faint hover:ui-text transition-colors"
        onClick={(event) => {
          event.stopPropagation()
          onMaximize()
        }}
        onDoubleClick={(event) => event.stopPropagation()}
      >
        {isMaximized ? '\u229F' : '\u229E'}
      </TipButton>
    </div>
  )
}

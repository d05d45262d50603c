import { Fragment } from 'react'
import { Group, Panel } from 'react-resizable-panels'
import { PRODUCT_TITLE } from '../about/constants'
import { EditorPane } from '../editor/EditorPane'
import { paneColors, paneLabels, paneOrder, paneTips } from '../editor/panes'
import { PreviewPane } from '../preview/PreviewPane'
import { useAppStore, type PaneId } from '../store'
import { PaneErrorBoundary, ResizeHandle, TipButton, uiTips } from '../ui'
import { PaneHeader } from './PaneHeader'

function VerticalEditors() {
  const maximizedPane = useAppStore((s) => s.maximizedPane)
  return (
    <Group id="qo-editors-v" orientation="vertical" data-qo-editors-maximized={maximizedPane === null ? undefined : ''}>
      {paneOrder.map((pane, index) => {
        const hidden = maximizedPane !== null && maximizedPane !== pane
        const maximized = maximizedPane === pane
        return (
          <Fragment key={pane}>
            {index > 0 && <ResizeHandle direction="vertical" label={`Resize ${paneLabels[paneOrder[index - 1]]} and ${paneLabels[pane]} panes`} />}
            <Panel
              id={`editor-${pane}`}
              defaultSize="33%"
              minSize="5%"
              collapsible
              data-qo-hidden={hidden ? '' : undefined}
              data-qo-maximized={maximized ? '' : undefined}
            >
              <div className="flex flex-col h-full overflow-hidden">
                <PaneHeader
                  pane={pane}
                  isMaximized={maximized}
                  onMaximize={() => useAppStore.getState().setMaximizedPane(maximized ? null : pane)}
                  onActivate={() => useAppStore.getState().setActivePane(pane)}
                />
                <PaneErrorBoundary fallbackLabel={paneLabels[pane]}>
                  <EditorPane pane={pane} />
                </PaneErrorBoundary>
              </div>
            </Panel>
          </Fragment>
        )
      })}
    </Group>
  )
}

function EditorTabs() {
  const activePane = useAppStore((s) => s.activePane)
  return (
    <div className="flex flex-col h-full overflow-hidden">
      <div className="flex ui-bg-panel border-b border ui-border shrink-0">
        {paneOrder.map((pane) => (
          <TipButton
            key={pane}
            tip={uiTips[paneTips[pane]]}
            data-pane-tab={pane}
            className={`px-4 py-2 text-xs font-medium transition-colors relative ${
              pane === activePane ? 'text-neutral-100 ui-bg-base' : 'ui-text-faint hover:ui-text hover:ui-bg-menu'
            }`}
            onClick={() => useAppStore.getState().setActivePane(pane)}
          >
            <span className="inline-block w-2 h-2 rounded-full mr-1.5" style={{ backgroundColor: paneColors[pane] }} />
            {paneLabels[pane]}
            {pane === activePane && <span className="absolute bottom-0 left-0 right-0 h-0.5 bg-indigo-500" />}
          </TipButton>
        ))}
      </div>
      <div className="flex-1 overflow-hidden relative">
        {paneOrder.map((pane: PaneId) => (
          <div key={pane} data-pane-area={pane} className={`absolute inset-0 flex flex-col${pane === activePane ? '' : ' hidden'}`}>
            <PaneErrorBoundary fallbackLabel={paneLabels[pane]}>
              <EditorPane pane={pane} />
            </PaneErrorBoundary>
          </div>
        ))}
      </div>
    </div>
  )
}

export function Workspace() {
  const layoutOrientation = useAppStore((s) => s.layoutOrientation)
  const previewFullscreen = useAppStore((s) => s.previewFullscreen)
  const vertical = layoutOrientation !== 'horizontal'

  return (
    <main className="flex-1 overflow-hidden relative">
      {/* The page's heading, for those who find their way by headings; the window's title shows it already. */}
      <h1 className="sr-only">{PRODUCT_TITLE}</h1>
      <Group
        id={vertical ? 'qo-main-v' : 'qo-main-h'}
        orientation={vertical ? 'horizontal' : 'vertical'}
      >
        {!previewFullscreen && (
          <Panel id="editors-panel" defaultSize="50%" minSize="15%" collapsible>
            {vertical ? <VerticalEditors /> : <EditorTabs />}
          </Panel>
        )}
        {!previewFullscreen && <ResizeHandle direction={vertical ? 'horizontal' : 'vertical'} label="Resize editors and preview" />}
        <Panel id="preview-panel" defaultSize="50%" minSize="20%">
          <div className="flex flex-col h-full overflow-hidden">
            <PaneErrorBoundary fallbackLabel="Preview">
              <PreviewPane />
            </PaneErrorBoundary>
          </div>
        </Panel>
      </Group>
      {previewFullscreen && (
        // The corner block carries the place, so the tooltip's wrapper and the button are one box there.
        <div className="absolute top-12 right-3 z-30 flex">
          <TipButton
            tip={uiTips.exitFullscreenOverlay}
            shortcut="Escape"
            data-preview-cover="visual"
            className="px-2 py-1 text-[10px] rounded whitespace-nowrap ui-bg-elevated/80 ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] transition-colors backdrop-blur-sm"
            onClick={() => useAppStore.getState().togglePreviewFullscreen()}
          >
            Exit Fullscreen
          </TipButton>
        </div>
      )}
    </main>
  )
}

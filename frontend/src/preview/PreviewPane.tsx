import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react'
import { Group, Panel } from 'react-resizable-panels'
import { resolvePreviewFonts } from '../catalog/fonts'
import { edition } from '../edition'
import { useAppStore, type PreviewHalt } from '../store'
import { ResizeHandle, shortcutComboLabel, useDebouncedValue } from '../ui'
import { ConsolePanel } from './ConsolePanel'
import { countByMethod } from './consoleMessage'
import { PREVIEW_DELAY_MS, sandboxTokens } from './constants'
import { buildPreviewDocument } from './document'
import { PreviewArea } from './PreviewArea'
import { PreviewToolbar } from './PreviewToolbar'
import type { Upcoming } from './previewTarget'

const haltTexts: Readonly<Record<PreviewHalt['reason'], { now: string; atStart: string }>> = {
  unresponsive: {
    now: 'The preview stopped responding and was ended.',
    atStart: 'Paused at start: the preview stopped responding last time.',
  },
  crashed: { now: 'The preview crashed.', atStart: 'Paused at start: the preview crashed last time.' },
  memory: {
    now: 'The preview ran out of memory and was ended.',
    atStart: 'Paused at start: the preview ran out of memory last time.',
  },
}

function RefreshKey() {
  return (
    <kbd className="px-1.5 py-0.5 rounded border ui-border ui-bg-elevated font-mono text-[10px]">
      {shortcutComboLabel('Enter')}
    </kbd>
  )
}

function CentredNotice({ testId, children }: { testId: string; children: ReactNode }) {
  return (
    <div className="flex-1 h-full flex flex-col items-center justify-center gap-2 ui-bg-base text-center px-4" data-testid={testId}>
      {children}
    </div>
  )
}

// The edits whose documents go ahead, numbered across the page: the desktop's target outlives each surface.
let lastEdit = 0

// The document and where it runs. Only this part renders again when the code changes, so a keystroke's
// publication and its document's hand-over cost no more than the preview itself.
const PreviewSurface = memo(function PreviewSurface() {
  const htmlCode = useAppStore((s) => s.htmlCode)
  const cssCode = useAppStore((s) => s.cssCode)
  const jsCode = useAppStore((s) => s.jsCode)
  const activeLibraries = useAppStore((s) => s.activeLibraries)
  const previewKey = useAppStore((s) => s.previewKey)
  const previewViewport = useAppStore((s) => s.previewViewport)
  const previewBackground = useAppStore((s) => s.previewBackground)
  const previewSandbox = useAppStore((s) => s.previewSandbox)
  const previewHalt = useAppStore((s) => s.previewHalt)
  const fontPairingId = useAppStore((s) => s.fontPairingId)
  const customHeadingFont = useAppStore((s) => s.customHeadingFont)
  const customBodyFont = useAppStore((s) => s.customBodyFont)
  const [target] = useState(() => edition().previewTarget())

  const html = useDebouncedValue(htmlCode, PREVIEW_DELAY_MS)
  const css = useDebouncedValue(cssCode, PREVIEW_DELAY_MS)
  const js = useDebouncedValue(jsCode, PREVIEW_DELAY_MS)

  const fonts = useMemo(
    () => resolvePreviewFonts(fontPairingId, customHeadingFont, customBodyFont),
    [fontPairingId, customHeadingFont, customBodyFont],
  )
  // A target that takes documents ahead gets the document of the current code ahead of its delay; once due,
  // that same text is the document, shown with its edit (the desktop host is then only told its name).
  const upcoming = useMemo<Upcoming | null>(
    () => (target.takesAhead ? { text: buildPreviewDocument(htmlCode, cssCode, jsCode, activeLibraries, fonts), edit: ++lastEdit } : null),
    [target, htmlCode, cssCode, jsCode, activeLibraries, fonts],
  )
  const due = upcoming !== null && html === htmlCode && css === cssCode && js === jsCode ? upcoming : null
  const documentText = useMemo(
    () => due?.text ?? buildPreviewDocument(html, css, js, activeLibraries, fonts),
    [due, html, css, js, activeLibraries, fonts],
  )

  // The host ended the preview: the next document runs again, as a forced refresh does.
  const haltedDocument = useRef(documentText)
  useEffect(() => {
    if (haltedDocument.current === documentText) return
    haltedDocument.current = documentText
    const halt = useAppStore.getState().previewHalt
    if (halt && !halt.atStart) useAppStore.getState().setPreviewHalt(null)
  }, [documentText])

  return previewHalt ? (
    <CentredNotice testId="preview-ended">
      <div className="text-sm ui-text-muted">{haltTexts[previewHalt.reason].now}</div>
      <div className="text-xs ui-text-faint">
        Press <RefreshKey /> to run it again, or change the code
      </div>
    </CentredNotice>
  ) : (
    <PreviewArea
      target={target}
      documentText={documentText}
      documentEdit={due?.edit ?? null}
      upcoming={upcoming}
      sandbox={sandboxTokens[previewSandbox]}
      background={previewBackground}
      viewport={previewViewport}
      identity={`${previewKey}:${previewViewport === null ? 'full' : 'device'}`}
    />
  )
})

export function PreviewPane() {
  const previewPaused = useAppStore((s) => s.previewPaused)
  const previewViewport = useAppStore((s) => s.previewViewport)
  const previewBackground = useAppStore((s) => s.previewBackground)
  const previewSandbox = useAppStore((s) => s.previewSandbox)
  const consoleOpen = useAppStore((s) => s.consoleOpen)
  const errorCount = useAppStore((s) => countByMethod(s.consoleEntries, 'error'))
  const previewHalt = useAppStore((s) => s.previewHalt)

  const store = useAppStore.getState()
  const toolbar = (
    <PreviewToolbar
      viewport={previewViewport}
      onViewportChange={store.setPreviewViewport}
      consoleOpen={consoleOpen}
      onToggleConsole={store.toggleConsole}
      errorCount={errorCount}
      background={previewBackground}
      onCycleBackground={store.cyclePreviewBackground}
      sandboxMode={previewSandbox}
      onToggleSandbox={() =>
        useAppStore.getState().setPreviewSandbox(useAppStore.getState().previewSandbox === 'strict' ? 'relaxed' : 'strict')
      }
    />
  )

  if (previewPaused) {
    return (
      <div className="flex flex-col h-full">
        {toolbar}
        <CentredNotice testId="preview-paused">
          <div className="text-4xl ui-text-faint">||</div>
          <div className="text-sm ui-text-muted">Preview paused</div>
          <div className="text-xs ui-text-faint">
            Press <RefreshKey /> to force refresh
          </div>
          {previewHalt?.atStart && (
            <div className="text-xs text-amber-400" data-testid="preview-held">
              {haltTexts[previewHalt.reason].atStart} Press ▶ to run it.
            </div>
          )}
        </CentredNotice>
      </div>
    )
  }

  return (
    <div className="flex flex-col h-full">
      {toolbar}
      <Group id="qo-preview-console" orientation="vertical" className="flex-1">
        <Panel id="preview-iframe" defaultSize="70%" minSize="30%">
          <PreviewSurface />
        </Panel>
        {consoleOpen && <ResizeHandle direction="vertical" label="Resize preview and console" />}
        {consoleOpen && (
          <Panel id="console-panel" defaultSize="30%" minSize="10%" maxSize="60%">
            <ConsolePanel />
          </Panel>
        )}
      </Group>
    </div>
  )
}

import { useEffect, useMemo, useRef } from 'react'
import { Group, Panel } from 'react-resizable-panels'
import { resolvePreviewFonts } from '../catalog/fonts'
import { useAppStore } from '../store'
import { ResizeHandle, shortcutComboLabel, useDebouncedValue } from '../ui'
import { ConsolePanel } from './ConsolePanel'
import { asConsoleMessage, countByMethod } from './consoleMessage'
import { PREVIEW_DELAY_MS, previewBackgrounds, sandboxTokens } from './constants'
import { buildPreviewDocument } from './document'
import { PreviewFrame } from './PreviewFrame'
import { PreviewToolbar } from './PreviewToolbar'

export function PreviewPane() {
  const htmlCode = useAppStore((s) => s.htmlCode)
  const cssCode = useAppStore((s) => s.cssCode)
  const jsCode = useAppStore((s) => s.jsCode)
  const activeLibraries = useAppStore((s) => s.activeLibraries)
  const previewPaused = useAppStore((s) => s.previewPaused)
  const previewKey = useAppStore((s) => s.previewKey)
  const previewViewport = useAppStore((s) => s.previewViewport)
  const previewBackground = useAppStore((s) => s.previewBackground)
  const previewSandbox = useAppStore((s) => s.previewSandbox)
  const consoleOpen = useAppStore((s) => s.consoleOpen)
  const consoleEntries = useAppStore((s) => s.consoleEntries)
  const fontPairingId = useAppStore((s) => s.fontPairingId)
  const customHeadingFont = useAppStore((s) => s.customHeadingFont)
  const customBodyFont = useAppStore((s) => s.customBodyFont)

  const html = useDebouncedValue(htmlCode, PREVIEW_DELAY_MS)
  const css = useDebouncedValue(cssCode, PREVIEW_DELAY_MS)
  const js = useDebouncedValue(jsCode, PREVIEW_DELAY_MS)

  const fonts = useMemo(
    () => resolvePreviewFonts(fontPairingId, customHeadingFont, customBodyFont),
    [fontPairingId, customHeadingFont, customBodyFont],
  )
  const documentText = useMemo(
    () => (previewPaused ? null : buildPreviewDocument(html, css, js, activeLibraries, fonts)),
    [html, css, js, activeLibraries, fonts, previewPaused],
  )

  const frameRef = useRef<HTMLIFrameElement>(null)
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const frameWindow = frameRef.current?.contentWindow
      // Only the frame shown now may report; not the page, other frames or a replaced frame.
      if (!frameWindow || event.source !== frameWindow) return
      const message = asConsoleMessage(event.data)
      if (message) useAppStore.getState().addConsoleEntry(message.method, message.args)
    }
    window.addEventListener('message', onMessage)
    return () => window.removeEventListener('message', onMessage)
  }, [])

  const store = useAppStore.getState()
  const toolbar = (
    <PreviewToolbar
      viewport={previewViewport}
      onViewportChange={store.setPreviewViewport}
      consoleOpen={consoleOpen}
      onToggleConsole={store.toggleConsole}
      errorCount={countByMethod(consoleEntries, 'error')}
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
        <div className="flex-1 flex flex-col items-center justify-center gap-2 ui-bg-base" data-testid="preview-paused">
          <div className="text-4xl ui-text-faint">||</div>
          <div className="text-sm ui-text-muted">Preview paused</div>
          <div className="text-xs ui-text-faint">
            Press{' '}
            <kbd className="px-1.5 py-0.5 rounded border ui-border ui-bg-elevated font-mono text-[10px]">
              {shortcutComboLabel('Enter')}
            </kbd>{' '}
            to force refresh
          </div>
        </div>
      </div>
    )
  }

  const frame = (
    <PreviewFrame
      key={previewKey}
      frameRef={frameRef}
      documentText={documentText ?? ''}
      sandbox={sandboxTokens[previewSandbox]}
    />
  )
  const backdrop = previewBackgrounds[previewBackground] ?? previewBackgrounds.white

  return (
    <div className="flex flex-col h-full">
      {toolbar}
      <Group id="qo-preview-console" orientation="vertical" className="flex-1">
        <Panel id="preview-iframe" defaultSize="70%" minSize="30%">
          {previewViewport === null ? (
            <div className={`h-full ${backdrop}`}>{frame}</div>
          ) : (
            <div className={`h-full overflow-auto flex justify-center items-start p-2 ${backdrop}`}>
              <div className="bg-white rounded shadow-lg h-full shrink-0" style={{ width: previewViewport }}>
                {frame}
              </div>
            </div>
          )}
        </Panel>
        {consoleOpen && <ResizeHandle direction="vertical" />}
        {consoleOpen && (
          <Panel id="console-panel" defaultSize="30%" minSize="10%" maxSize="60%">
            <ConsolePanel />
          </Panel>
        )}
      </Group>
    </div>
  )
}

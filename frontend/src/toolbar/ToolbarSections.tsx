import { useCallback, useRef, useState, type RefObject } from 'react'
import { ExportButton, ShareButton } from '../share/ShareExportButtons'
import { useAppStore, type EditorTheme } from '../store'
import { TipSelect } from '../tools/TipSelect'
import { Tooltip, TipButton, uiTips } from '../ui'
import { controlBase, fontStepColours, plainColours, plainControl } from './controlStyles'
import { requestFormat } from './formatRequest'
import { LibsMenu } from './LibsMenu'
import { TemplatesMenu } from './TemplatesMenu'
import { themeOptions } from './themeOptions'
import { useResetConfirm } from './useResetConfirm'

// The toolbar's sections, left to right after the project menu.

// Pause or resume the preview, and run it afresh.
export function PreviewControls() {
  const previewPaused = useAppStore((s) => s.previewPaused)
  const togglePreviewPaused = useAppStore((s) => s.togglePreviewPaused)
  const forceRefreshPreview = useAppStore((s) => s.forceRefreshPreview)
  return (
    <>
      <TipButton
        tip={previewPaused ? uiTips.resume : uiTips.pause}
        onClick={togglePreviewPaused}
        namedByTip
        className={`${controlBase} whitespace-nowrap ${previewPaused ? 'bg-amber-500/20 text-amber-400' : plainColours}`}
      >
        {previewPaused ? '▶' : '⏸'}
      </TipButton>
      <TipButton tip={uiTips.refresh} shortcut="Ctrl+Enter" onClick={forceRefreshPreview} namedByTip className={plainControl}>
        ↻
      </TipButton>
    </>
  )
}

// Format, the editors' font size and their theme.
export function EditorControls() {
  const editorTheme = useAppStore((s) => s.editorTheme)
  const fontSize = useAppStore((s) => s.fontSize)
  const decreaseFontSize = useAppStore((s) => s.decreaseFontSize)
  const increaseFontSize = useAppStore((s) => s.increaseFontSize)
  const setEditorTheme = useAppStore((s) => s.setEditorTheme)
  return (
    <>
      <TipButton tip={uiTips.format} shortcut="Ctrl+Shift+F" onClick={requestFormat} className={plainControl}>
        Format
      </TipButton>
      <div className="flex items-center">
        <TipButton tip={uiTips.fontDecrease} shortcut="Ctrl+-" onClick={decreaseFontSize} className={`${fontStepColours} rounded-l-md border-r ui-border`}>
          A-
        </TipButton>
        <Tooltip tip={uiTips.fontSize}>
          <span className="text-[9px] ui-text-faint ui-bg-elevated px-1 py-1">{fontSize}</span>
        </Tooltip>
        <TipButton tip={uiTips.fontIncrease} shortcut="Ctrl+=" onClick={increaseFontSize} className={`${fontStepColours} rounded-r-md border-l ui-border`}>
          A+
        </TipButton>
      </div>
      <TipSelect
        tip={uiTips.theme}
        label="Theme"
        value={editorTheme}
        options={themeOptions}
        onChange={(value) => setEditorTheme(value as EditorTheme)}
        className="text-[10px] ui-bg-elevated border ui-border rounded-md px-1.5 py-1 ui-text-muted outline-none cursor-pointer"
      />
    </>
  )
}

// The panes' layout and the preview's full screen.
export function ViewControls() {
  const previewFullscreen = useAppStore((s) => s.previewFullscreen)
  const layoutOrientation = useAppStore((s) => s.layoutOrientation)
  const toggleLayout = useAppStore((s) => s.toggleLayout)
  const togglePreviewFullscreen = useAppStore((s) => s.togglePreviewFullscreen)
  return (
    <>
      <TipButton tip={uiTips.layout} shortcut="Ctrl+\" onClick={toggleLayout} namedByTip className={`${plainControl} whitespace-nowrap`}>
        {layoutOrientation === 'vertical' ? '⬒' : '⬓'}
      </TipButton>
      <TipButton
        tip={previewFullscreen ? uiTips.exitFullscreen : uiTips.fullscreen}
        shortcut="Escape"
        onClick={togglePreviewFullscreen}
        namedByTip
        data-fullscreen-toggle=""
        className={`${controlBase} ${previewFullscreen ? 'bg-indigo-500/20 text-indigo-300' : plainColours}`}
      >
        {previewFullscreen ? '⊟' : '⊞'}
      </TipButton>
    </>
  )
}

// The templates and libraries menus; one open closes the other. `libsButtonRef`: the Libs button, under which
// the share bubble shows.
export function CatalogMenus({ libsButtonRef }: { libsButtonRef: RefObject<HTMLSpanElement | null> }) {
  const activeLibraryCount = useAppStore((s) => s.activeLibraries.length)
  const [templatesOpen, setTemplatesOpen] = useState(false)
  const [libsOpen, setLibsOpen] = useState(false)
  const templatesButtonRef = useRef<HTMLSpanElement>(null)
  const closeTemplates = useCallback(() => setTemplatesOpen(false), [])
  const closeLibs = useCallback(() => setLibsOpen(false), [])
  return (
    <>
      <span ref={templatesButtonRef} className="inline-flex shrink-0">
        <TipButton
          tip={uiTips.templates}
          aria-haspopup="menu"
          aria-expanded={templatesOpen}
          onClick={() => {
            setLibsOpen(false)
            setTemplatesOpen((open) => !open)
          }}
          className={plainControl}
        >
          Templates
        </TipButton>
      </span>
      <TemplatesMenu open={templatesOpen} onClose={closeTemplates} anchorRef={templatesButtonRef} />
      <span ref={libsButtonRef} className="inline-flex shrink-0">
        <TipButton
          tip={uiTips.libs}
          aria-haspopup="menu"
          aria-expanded={libsOpen}
          onClick={() => {
            setTemplatesOpen(false)
            setLibsOpen((open) => !open)
          }}
          className={`${plainControl} flex items-center`}
        >
          Libs
          {activeLibraryCount > 0 ? (
            <span className="ml-1 inline-flex items-center justify-center min-w-[14px] h-[14px] px-1 rounded-full bg-indigo-500 text-white text-[9px] leading-none">
              {activeLibraryCount}
            </span>
          ) : null}
        </TipButton>
      </span>
      <LibsMenu open={libsOpen} onClose={closeLibs} anchorRef={libsButtonRef} />
    </>
  )
}

// Share, export and reset the project.
export function ShareResetControls({ libsButtonRef }: { libsButtonRef: RefObject<HTMLSpanElement | null> }) {
  const resetProject = useAppStore((s) => s.resetProject)
  const reset = useResetConfirm(resetProject)
  return (
    <>
      <ShareButton libsButtonRef={libsButtonRef} />
      <ExportButton />
      <TipButton
        tip={reset.resetArmed ? uiTips.resetConfirm : uiTips.reset}
        onClick={reset.press}
        className={`${controlBase} whitespace-nowrap ${reset.resetArmed ? 'bg-red-600 text-white' : 'ui-bg-elevated ui-text-muted hover:text-red-400 hover:bg-[var(--ui-border)]'}`}
      >
        {reset.resetArmed ? 'Confirm?' : 'Reset'}
      </TipButton>
    </>
  )
}

import { useCallback, useEffect, useRef, useState } from 'react'
import { SHORTCUTS_HELP_EVENT } from '../editor/panes'
import { ProjectMenu } from '../projects/ProjectMenu'
import { ExportButton, ShareButton } from '../share/ShareExportButtons'
import { useAppStore, type EditorTheme } from '../store'
import { TipSelect } from '../tools/TipSelect'
import { Tooltip, TipButton, uiTips } from '../ui'
import { requestFormat } from './formatRequest'
import { LibsMenu } from './LibsMenu'
import { ShortcutsModal } from './ShortcutsModal'
import { TemplatesMenu } from './TemplatesMenu'
import { themeOptions } from './themeOptions'
import { useResetConfirm } from './useResetConfirm'

const controlBase = 'px-2 py-1 text-[11px] rounded-md transition-colors'
const plainColours = 'ui-bg-elevated ui-text-muted hover:ui-text hover:bg-[var(--ui-border)]'
const plainControl = `${controlBase} ${plainColours}`
const fontStepColours = 'px-1 py-1 text-[10px] ui-bg-elevated ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] transition-colors'

function Divider() {
  return <div className="w-px h-4 bg-[#30363d]" />
}

export function Toolbar() {
  const previewPaused = useAppStore((s) => s.previewPaused)
  const previewFullscreen = useAppStore((s) => s.previewFullscreen)
  const editorTheme = useAppStore((s) => s.editorTheme)
  const fontSize = useAppStore((s) => s.fontSize)
  const layoutOrientation = useAppStore((s) => s.layoutOrientation)
  const activeLibraryCount = useAppStore((s) => s.activeLibraries.length)
  const togglePreviewPaused = useAppStore((s) => s.togglePreviewPaused)
  const forceRefreshPreview = useAppStore((s) => s.forceRefreshPreview)
  const decreaseFontSize = useAppStore((s) => s.decreaseFontSize)
  const increaseFontSize = useAppStore((s) => s.increaseFontSize)
  const setEditorTheme = useAppStore((s) => s.setEditorTheme)
  const toggleLayout = useAppStore((s) => s.toggleLayout)
  const togglePreviewFullscreen = useAppStore((s) => s.togglePreviewFullscreen)
  const resetProject = useAppStore((s) => s.resetProject)

  const [shortcutsOpen, setShortcutsOpen] = useState(false)
  const [templatesOpen, setTemplatesOpen] = useState(false)
  const [libsOpen, setLibsOpen] = useState(false)
  const templatesButtonRef = useRef<HTMLSpanElement>(null)
  const libsButtonRef = useRef<HTMLSpanElement>(null)
  const reset = useResetConfirm(resetProject)

  const closeTemplates = useCallback(() => setTemplatesOpen(false), [])
  const closeLibs = useCallback(() => setLibsOpen(false), [])
  const closeShortcuts = useCallback(() => setShortcutsOpen(false), [])
  useEffect(() => {
    const openShortcuts = () => setShortcutsOpen(true)
    window.addEventListener(SHORTCUTS_HELP_EVENT, openShortcuts)
    return () => window.removeEventListener(SHORTCUTS_HELP_EVENT, openShortcuts)
  }, [])

  return (
    <nav className="flex items-center justify-between px-3 py-1.5 ui-bg-panel border-b border ui-border shrink-0 z-50 gap-2 overflow-visible">
      <div className="flex items-center gap-2 shrink-0">
        <Tooltip tip="Tovrin Quillpane — live HTML/CSS/JS editor.">
          <div
            title="Tovrin Quillpane"
            className="w-6 h-6 rounded bg-gradient-to-br from-indigo-500 to-purple-600 flex items-center justify-center text-[9px] font-bold shrink-0"
          >
            QP
          </div>
        </Tooltip>
        <ProjectMenu />
      </div>

      <div className="flex items-center gap-1.5 min-w-0 overflow-x-auto overflow-y-visible">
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

        <Divider />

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

        <Divider />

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

        <Divider />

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

        <Divider />

        <ShareButton libsButtonRef={libsButtonRef} />
        <ExportButton />
        <TipButton
          tip={reset.resetArmed ? uiTips.resetConfirm : uiTips.reset}
          onClick={reset.press}
          className={`${controlBase} whitespace-nowrap ${reset.resetArmed ? 'bg-red-600 text-white' : 'ui-bg-elevated ui-text-muted hover:text-red-400 hover:bg-[var(--ui-border)]'}`}
        >
          {reset.resetArmed ? 'Confirm?' : 'Reset'}
        </TipButton>

        <Divider />

        <TipButton
          tip={uiTips.help}
          onClick={() => setShortcutsOpen(true)}
          namedByTip
          className="w-6 h-6 text-[11px] rounded-md ui-bg-elevated ui-text-faint hover:ui-text hover:bg-[var(--ui-border)] transition-colors flex items-center justify-center"
        >
          ?
        </TipButton>
      </div>
      {shortcutsOpen ? <ShortcutsModal onClose={closeShortcuts} /> : null}
    </nav>
  )
}

import { useCallback, useEffect, useRef, useState } from 'react'
import { SHORTCUTS_HELP_EVENT } from '../editor/panes'
import { ProjectMenu } from '../projects/ProjectMenu'
import { Tooltip, TipButton, uiTips } from '../ui'
import { ShortcutsModal } from './ShortcutsModal'
import { CatalogMenus, EditorControls, PreviewControls, ShareResetControls, ViewControls } from './ToolbarSections'

function Divider() {
  return <div className="w-px h-4 bg-[#30363d]" />
}

export function Toolbar() {
  const [shortcutsOpen, setShortcutsOpen] = useState(false)
  const libsButtonRef = useRef<HTMLSpanElement>(null)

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
        <PreviewControls />

        <Divider />

        <EditorControls />

        <Divider />

        <ViewControls />

        <Divider />

        <CatalogMenus libsButtonRef={libsButtonRef} />

        <Divider />

        <ShareResetControls libsButtonRef={libsButtonRef} />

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

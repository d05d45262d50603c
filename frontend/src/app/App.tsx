import { useCallback, useEffect, useMemo, useState } from 'react'
import { useShallow } from 'zustand/react/shallow'
import { AboutDialog } from '../about/AboutDialog'
import { displayFileName } from '../files/recentFiles'
import { Workspace } from '../layout'
import { useAppStore } from '../store'
import { useUiTheme } from '../theme'
import { requestFormat } from '../toolbar/formatRequest'
import { createGlobalKeyHandler } from '../toolbar/handleGlobalKey'
import { Toolbar } from '../toolbar/Toolbar'
import { ColorTool } from '../tools/ColorTool'
import { CssGenerator } from '../tools/CssGenerator'
import { FontTool } from '../tools/FontTool'
import { ToolGroup } from '../tools/ToolGroup'
import { toolTips } from '../tools/toolTips'
import { useCloseFlow } from './closeFlow'
import { answerSavePrompt } from '../projects/leave'
import { exportDocument, openDocument, saveBeforeLeaving, saveDocument, saveDocumentAs } from './documentActions'
import { PageNotice } from './PageNotice'
import { useRestoreOnStart } from './restore'
import { SaveChangesDialog } from './SaveChangesDialog'
import { SaveQuestionDialog, useSaveQuestion } from './saveQuestions'
import { storeOnQuit, useAutosave } from './useAutosave'
import { useDesktopBridge } from './useDesktopBridge'
import { useUnloadGuard } from './useUnloadGuard'
import { useWindowTitle } from './useWindowTitle'

// The prompt's Save before the editors take other content; it goes on only once the work is kept.
async function saveAndLeave(): Promise<void> {
  let saved: boolean
  try {
    saved = await saveBeforeLeaving()
  } catch {
    // A failed save leaves the prompt open; the user can choose again.
    return
  }
  if (saved) answerSavePrompt('saved')
}

function ToolSeparator() {
  return <div className="w-px h-4 shrink-0" style={{ background: 'var(--ui-border)' }} />
}

export default function App() {
  useUiTheme()

  const previewFullscreen = useAppStore((s) => s.previewFullscreen)
  const keyActions = useAppStore(
    useShallow((s) => ({
      toggleLayout: s.toggleLayout,
      setActivePane: s.setActivePane,
      forceRefreshPreview: s.forceRefreshPreview,
      togglePreviewFullscreen: s.togglePreviewFullscreen,
      increaseFontSize: s.increaseFontSize,
      decreaseFontSize: s.decreaseFontSize,
      toggleConsole: s.toggleConsole,
    })),
  )

  const [aboutOpen, setAboutOpen] = useState(false)
  const [aboutAutoCheck, setAboutAutoCheck] = useState(false)

  // Document lifecycle: restore once (also after the page was restarted), then autosave; the window title
  // follows the open file.
  useRestoreOnStart()
  useAutosave()
  useUnloadGuard()
  const currentFilePath = useAppStore((s) => s.currentFilePath)
  const storeError = useAppStore((s) => s.storeError)
  const savePrompt = useAppStore((s) => s.savePrompt)
  const saveQuestion = useSaveQuestion()
  useWindowTitle()
  // Holds `saveDialogOpen` and the `closePending` flag of the close prompt.
  const { saveDialogOpen, startCloseFlow, cancelClose, saveAndClose, discardAndClose } = useCloseFlow(saveDocument)

  const handleGlobalKey = useMemo(
    () =>
      createGlobalKeyHandler(
        { saveDialogOpen: saveDialogOpen || savePrompt !== null || saveQuestion !== null, previewFullscreen },
        { ...keyActions, requestFormat },
      ),
    [saveDialogOpen, savePrompt, saveQuestion, previewFullscreen, keyActions],
  )
  useEffect(() => {
    window.addEventListener('keydown', handleGlobalKey)
    return () => window.removeEventListener('keydown', handleGlobalKey)
  }, [handleGlobalKey])

  useDesktopBridge({
    openDocument,
    saveDocument,
    saveDocumentAs,
    exportDocument,
    startCloseFlow,
    storeOnQuit,
    setAboutOpen,
    setAboutAutoCheck,
  })

  const closeAbout = useCallback(() => {
    setAboutOpen(false)
    setAboutAutoCheck(false)
  }, [])

  return (
    <div className="flex flex-col h-screen ui-bg-base ui-text">
      <Toolbar />
      <PageNotice />
      <Workspace />
      {previewFullscreen ? null : (
        <section aria-label="Authoring tools" className="flex items-center gap-4 px-4 py-1.5 ui-bg-panel border-t border ui-border shrink-0 overflow-x-auto">
          <ToolGroup label="Color Picker" hint={toolTips.colors}>
            <ColorTool />
          </ToolGroup>
          <ToolSeparator />
          <ToolGroup label="CSS Generator" hint={toolTips.cssGen}>
            <CssGenerator />
          </ToolGroup>
          <ToolSeparator />
          <ToolGroup label="Font Pairings" hint={toolTips.fonts}>
            <FontTool />
          </ToolGroup>
        </section>
      )}
      {aboutOpen ? <AboutDialog autoCheckUpdates={aboutAutoCheck} onClose={closeAbout} /> : null}
      {savePrompt && !saveDialogOpen ? (
        <SaveChangesDialog
          fileName={displayFileName(currentFilePath)}
          question={savePrompt.question}
          reason={savePrompt.reason}
          onSave={() => void saveAndLeave()}
          onDiscard={() => answerSavePrompt('discard')}
          onCancel={() => answerSavePrompt('cancel')}
        />
      ) : null}
      {saveDialogOpen ? (
        <SaveChangesDialog
          fileName={displayFileName(currentFilePath)}
          reason={storeError}
          onSave={() => void saveAndClose()}
          onDiscard={() => void discardAndClose()}
          onCancel={cancelClose}
        />
      ) : null}
      {/* Last: a save that the close prompt starts may ask it. */}
      <SaveQuestionDialog />
    </div>
  )
}

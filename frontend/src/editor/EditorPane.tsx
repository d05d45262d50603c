import Editor from '@monaco-editor/react'
import type { editor } from 'monaco-editor'
import { memo, useEffect, useMemo, useRef } from 'react'
import { useAppStore, type PaneId } from '../store'
import { useDebouncedCallback } from '../ui'
import { notePendingEdit, registerPendingEdit } from './pendingEdits'
import {
  FORMAT_EVENT,
  INSERT_EVENT,
  SHORTCUTS_HELP_EVENT,
  editorOptions,
  paneLabels,
  paneFields,
  paneLanguages,
  type FormatDetail,
  type InsertDetail,
} from './panes'

export const PUBLISH_DELAY_MS = 150
const FORMAT_ACTION = 'editor.action.formatDocument'

interface Pending {
  text: string
  projectVersion: number
}

function runFormat(instance: editor.IStandaloneCodeEditor) {
  void instance.getAction(FORMAT_ACTION)?.run()
}

export const EditorPane = memo(function EditorPane({ pane }: { pane: PaneId }) {
  const code = useAppStore((s) => s[paneFields[pane]])
  const projectVersion = useAppStore((s) => s.projectVersion)
  const editorTheme = useAppStore((s) => s.editorTheme)
  const fontSize = useAppStore((s) => s.fontSize)

  const editorRef = useRef<editor.IStandaloneCodeEditor | null>(null)
  const pending = useRef<Pending | null>(null)
  const lastPublished = useRef<string | null>(null)

  // Text typed for a project that has since been replaced must not land in the new one.
  const deliver = () => {
    const next = pending.current
    pending.current = null
    const store = useAppStore.getState()
    if (!next || next.projectVersion !== store.projectVersion) return
    lastPublished.current = next.text
    store.setCode(pane, next.text)
  }
  const deliverLater = useDebouncedCallback(deliver, PUBLISH_DELAY_MS)
  const deliverRef = useRef(deliver)
  deliverRef.current = deliver

  // A layout or fullscreen change unmounts the pane: hand over what is still pending instead of losing it.
  useEffect(() => {
    const unregister = registerPendingEdit(() => deliverRef.current())
    return () => {
      unregister()
      deliverRef.current()
    }
  }, [])

  useEffect(() => {
    const instance = editorRef.current
    const model = instance?.getModel()
    if (!instance || !model) return
    // Our own publication coming back: the editor may already hold newer keystrokes.
    if (code === lastPublished.current) return
    if (model.getValue() !== code) {
      pending.current = null
      instance.setValue(code)
    }
  }, [code, projectVersion])

  useEffect(() => {
    const onInsert = (event: Event) => {
      const detail = (event as CustomEvent<InsertDetail>).detail
      const instance = editorRef.current
      if (detail?.pane !== pane || !instance?.getModel()) return
      const range = instance.getSelection() ?? { startLineNumber: 1, startColumn: 1, endLineNumber: 1, endColumn: 1 }
      instance.executeEdits('floating-tool', [{ range, text: detail.text, forceMoveMarkers: true }])
      runFormat(instance)
    }
    const onFormat = (event: Event) => {
      const detail = (event as CustomEvent<FormatDetail>).detail
      const instance = editorRef.current
      if (detail?.pane !== pane || !instance?.getModel()) return
      runFormat(instance)
    }
    window.addEventListener(INSERT_EVENT, onInsert)
    window.addEventListener(FORMAT_EVENT, onFormat)
    return () => {
      window.removeEventListener(INSERT_EVENT, onInsert)
      window.removeEventListener(FORMAT_EVENT, onFormat)
    }
  }, [pane])

  const options = useMemo(() => ({ ...editorOptions, fontSize, ariaLabel: `${paneLabels[pane]} editor` }), [fontSize, pane])

  return (
    <div className="flex-1 overflow-hidden">
      <Editor
        key={`${pane}-${projectVersion}`}
        defaultValue={code}
        language={paneLanguages[pane]}
        theme={editorTheme}
        options={options}
        loading={<div className="flex items-center justify-center h-full ui-text-faint text-sm">Loading editor...</div>}
        onMount={(instance, monaco) => {
          editorRef.current = instance
          // The editor's accessibility help key: the shortcuts dialog, which tells the way out of the editor.
          instance.addAction({
            id: 'quillpane.shortcutsHelp',
            label: 'Keyboard Shortcuts',
            keybindings: [monaco.KeyMod.Alt | monaco.KeyCode.F1],
            run: () => void window.dispatchEvent(new CustomEvent(SHORTCUTS_HELP_EVENT)),
          })
          lastPublished.current = null
          // Heard from the text model itself, as soon as the edit is in: the editor's own change event comes
          // only after it has updated its view, a few milliseconds later on a large text.
          const model = instance.getModel()
          // The version this editor was created for, not the store's: a late event of a replaced editor is dropped.
          model?.onDidChangeContent(() => {
            pending.current = { text: model.getValue(), projectVersion }
            deliverLater()
            notePendingEdit()
          })
          instance.onDidFocusEditorWidget(() => useAppStore.getState().setActivePane(pane))
        }}
      />
    </div>
  )
})

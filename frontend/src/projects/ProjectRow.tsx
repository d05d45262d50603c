import type { RefObject } from 'react'
import type { ProjectMeta } from '../store'
import { uiTips } from '../ui'

interface ProjectRowProps {
  entry: ProjectMeta
  open: boolean
  // The name field while this row's project is renamed, with the text typed so far.
  renaming: { text: string; field: RefObject<HTMLInputElement | null> } | null
  deletable: boolean
  onSwitch(): void
  onStartRename(): void
  onRenameText(text: string): void
  onRenameKey(key: string): void
  onRenameBlur(): void
  onDelete(): void
}

// One stored project in the menu: its name (a field while it is renamed), rename and delete.
export function ProjectRow({ entry, open, renaming, deletable, onSwitch, onStartRename, onRenameText, onRenameKey, onRenameBlur, onDelete }: ProjectRowProps) {
  return (
    <div className={`flex items-center gap-1 px-2 py-1 text-xs ${open ? 'text-indigo-300 bg-indigo-500/10' : 'ui-text-muted'}`}>
      {renaming ? (
        <input
          ref={renaming.field}
          autoFocus
          aria-label="Project name"
          value={renaming.text}
          onChange={(event) => onRenameText(event.target.value)}
          onKeyDown={(event) => onRenameKey(event.key)}
          onBlur={onRenameBlur}
          className="flex-1 min-w-0 px-1.5 py-0.5 text-xs rounded ui-bg-elevated ui-text border ui-border outline-none"
        />
      ) : (
        <button
          type="button"
          role="menuitem"
          tabIndex={-1}
          title={uiTips.projectSwitch}
          onClick={onSwitch}
          className="flex-1 min-w-0 truncate text-left hover:ui-text"
        >
          {entry.name}
        </button>
      )}
      <button
        type="button"
        role="menuitem"
        tabIndex={-1}
        aria-label={`${entry.name}: ${uiTips.projectRename}`}
        title={uiTips.projectRename}
        onClick={onStartRename}
        className="px-1 ui-text-faint hover:ui-text"
      >
        ✎
      </button>
      {deletable ? (
        <button
          type="button"
          role="menuitem"
          tabIndex={-1}
          aria-label={`${entry.name}: ${uiTips.projectDelete}`}
          title={uiTips.projectDelete}
          onClick={onDelete}
          className="px-1 ui-text-faint hover:text-red-400"
        >
          ✕
        </button>
      ) : null}
    </div>
  )
}

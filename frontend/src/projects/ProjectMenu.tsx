import { useRef, useState } from 'react'
import { DEFAULT_PROJECT_NAME, useAppStore } from '../store'
import { MenuHeader, PopoverMenu, Tooltip, uiTips } from '../ui'
import { newProject, removeProject, renameStoredProject, switchProject, type MenuOutcome } from './projectActions'
import { ProjectRow } from './ProjectRow'
import { notStoredText, storedProjectCount } from './session'
import { MAX_PROJECTS } from './storage'

// The dirty dot, or the reason why the open project is not stored.
function dotState(isDirty: boolean, storeError: string | null): [string, string] {
  if (storeError !== null) return ['bg-red-500', notStoredText(storeError)]
  return isDirty ? ['bg-amber-400', 'Unsaved changes'] : ['bg-emerald-500', 'Saved']
}

// The toolbar's button: the open project's name and its dot.
function ProjectButton({ name, expanded, isDirty, storeError, onOpen }: {
  name: string
  expanded: boolean
  isDirty: boolean
  storeError: string | null
  onOpen(): void
}) {
  const [dotColour, dotTitle] = dotState(isDirty, storeError)
  return (
    <Tooltip tip={uiTips.project}>
      <button
        type="button"
        title={uiTips.project}
        aria-haspopup="menu"
        aria-expanded={expanded}
        onClick={onOpen}
        className="flex items-center gap-1.5 max-w-[160px] px-2 py-1 text-[11px] rounded-md ui-bg-elevated ui-text hover:bg-[var(--ui-border)] transition-colors"
      >
        <span className="truncate">{name}</span>
        <span className={`w-1.5 h-1.5 rounded-full shrink-0 ${dotColour}`} title={dotTitle} />
        <span className="text-[8px] ui-text-faint shrink-0">▼</span>
      </button>
    </Tooltip>
  )
}

export function ProjectMenu() {
  const projects = useAppStore((s) => s.projects)
  const currentProjectId = useAppStore((s) => s.currentProjectId)
  const isDirty = useAppStore((s) => s.isDirty)
  // A data folder that takes no writes keeps no project either.
  const storeError = useAppStore((s) => s.storeError ?? s.dataFolderProblem)
  const [menuOpen, setMenuOpen] = useState(false)
  const [renamingId, setRenamingId] = useState<string | null>(null)
  const [renameText, setRenameText] = useState('')
  // Why the last action of the menu failed, shown until the menu closes.
  const [failure, setFailure] = useState<string | null>(null)
  // Escape ends renaming; the field's blur that follows must not commit.
  const skipBlurCommit = useRef(false)
  const anchor = useRef<HTMLDivElement>(null)
  const nameField = useRef<HTMLInputElement>(null)

  const currentName = projects.find((entry) => entry.id === currentProjectId)?.name ?? DEFAULT_PROJECT_NAME

  // An action that ends well closes the menu; one that storage refused keeps it open and says why.
  const outcome: MenuOutcome = { done: () => setMenuOpen(false), failed: setFailure }

  const handleNewProject = () => {
    setFailure(null)
    newProject(outcome)
  }

  const handleDeleteProject = (id: string) => {
    if (useAppStore.getState().projects.length <= 1) return
    setFailure(null)
    removeProject(id, outcome)
  }

  const handleRenameCommit = (id: string) => {
    const name = renameText.trim()
    if (!name) return
    setFailure(null)
    const refused = renameStoredProject(id, name)
    // A refused name leaves the field open with the typed name.
    if (refused === null) setRenamingId(null)
    else setFailure(refused)
  }

  const closeMenu = () => {
    // The mouse-down that closes the menu keeps the focus where it is: the name field is left first, so that
    // a name being typed is committed as leaving the field commits it.
    nameField.current?.blur()
    setMenuOpen(false)
    setRenamingId(null)
    setFailure(null)
  }

  const storedCount = storedProjectCount(projects)
  const atLimit = storedCount >= MAX_PROJECTS
  const problem = failure ?? (storeError === null ? null : notStoredText(storeError))
  const menuTitle = `Projects (${storedCount}/${MAX_PROJECTS})`
  return (
    <div ref={anchor} className="shrink-0">
      <ProjectButton name={currentName} expanded={menuOpen} isDirty={isDirty} storeError={storeError} onOpen={() => setMenuOpen(true)} />
      <PopoverMenu open={menuOpen} onClose={closeMenu} anchorRef={anchor} width={256} align="start" label={menuTitle}>
        <MenuHeader title={menuTitle} hint={uiTips.project} />
        {problem === null ? null : (
          <p role="alert" className="px-3 py-1.5 text-[11px] text-red-400 border-b ui-border">
            {problem}
          </p>
        )}
        <div className="max-h-[13rem] overflow-y-auto py-1">
          {projects.map((entry) => (
            <ProjectRow
              key={entry.id}
              entry={entry}
              open={entry.id === currentProjectId}
              renaming={renamingId === entry.id ? { text: renameText, field: nameField } : null}
              deletable={projects.length > 1}
              onSwitch={() => switchProject(entry.id, outcome.done)}
              onStartRename={() => {
                skipBlurCommit.current = false
                setRenamingId(entry.id)
                setRenameText(entry.name)
              }}
              onRenameText={setRenameText}
              onRenameKey={(key) => {
                if (key === 'Enter') handleRenameCommit(entry.id)
                if (key === 'Escape') {
                  skipBlurCommit.current = true
                  setRenamingId(null)
                }
              }}
              onRenameBlur={() => {
                if (skipBlurCommit.current) skipBlurCommit.current = false
                else handleRenameCommit(entry.id)
              }}
              onDelete={() => handleDeleteProject(entry.id)}
            />
          ))}
        </div>
        <div className="border-t ui-border p-1">
          <button
            type="button"
            role="menuitem"
            tabIndex={-1}
            title={uiTips.projectNew}
            disabled={atLimit}
            onClick={handleNewProject}
            className="w-full px-2 py-1 text-xs text-left rounded ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] disabled:opacity-30"
          >
            + New Project
          </button>
        </div>
      </PopoverMenu>
    </div>
  )
}

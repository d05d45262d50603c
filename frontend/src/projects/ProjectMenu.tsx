import { useRef, useState } from 'react'
import { DEFAULT_PROJECT_NAME, useAppStore } from '../store'
import { MenuHeader, PopoverMenu, Tooltip, uiTips } from '../ui'
import { SWITCH_QUESTION, makeWayInEditors } from './leave'
import {
  autosaveOpenProject,
  editorsHoldProjectContent,
  keepBeforeRename,
  listWithUnkeptShare,
  notStoredText,
  noteUnreadableRecord,
  projectDeleted,
  projectLoaded,
  storeFailureReason,
  storedProjectCount,
} from './session'
import {
  MAX_PROJECTS,
  NEW_PROJECT_NAME,
  createProject,
  deleteProject,
  loadProjectData,
  recordContent,
  renameProject,
  touchProject,
} from './storage'

// A new library array each time: autosave compares by identity, and must see the change to store the project
// it now has (with the fonts it kept) even when the project before was just as empty.
const emptyContent = () => ({ htmlCode: '', cssCode: '', jsCode: '', activeLibraries: [] })

// Loads a stored project into the editors; without a record the panes are empty and the fonts stay.
function loadProject(id: string): void {
  const store = useAppStore.getState()
  const record = loadProjectData(id)
  store.initializeStore(record ? recordContent(record) : emptyContent())
  store.setCurrentProject(id)
  store.bumpProjectVersion()
  projectLoaded()
  if (!record) noteUnreadableRecord(id)
}

// The dirty dot, or the reason why the open project is not stored.
function dotState(isDirty: boolean, storeError: string | null): [string, string] {
  if (storeError !== null) return ['bg-red-500', notStoredText(storeError)]
  return isDirty ? ['bg-amber-400', 'Unsaved changes'] : ['bg-emerald-500', 'Saved']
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

  const handleSwitchProject = (id: string) => {
    const state = useAppStore.getState()
    const left = state.currentProjectId
    // The open project's row loads it only where the editors show an opened file in its place.
    if (id === left && editorsHoldProjectContent(state)) return
    makeWayInEditors(SWITCH_QUESTION, () => {
      try {
        touchProject(left)
      } catch {
        // Only the time of its last change; nothing reads it.
      }
      loadProject(id)
      setMenuOpen(false)
    })
  }

  const handleNewProject = () => {
    setFailure(null)
    makeWayInEditors(SWITCH_QUESTION, () => {
      const state = useAppStore.getState()
      let created
      try {
        created = createProject(NEW_PROJECT_NAME)
      } catch (error) {
        // The limit or a full storage: the menu stays open and says why.
        setFailure(storeFailureReason(error))
        return
      }
      state.updateProjectsMeta(created.projects)
      state.initializeStore(emptyContent())
      state.setCurrentProject(created.meta.id)
      state.bumpProjectVersion()
      projectLoaded()
      setMenuOpen(false)
    })
  }

  const handleDeleteProject = (id: string) => {
    const state = useAppStore.getState()
    if (state.projects.length <= 1) return
    setFailure(null)
    const remove = () => {
      let list
      try {
        list = deleteProject(id)
      } catch (error) {
        setFailure(storeFailureReason(error))
        return
      }
      projectDeleted(id)
      state.updateProjectsMeta(listWithUnkeptShare(list))
      const first = list[0]
      if (id === state.currentProjectId && first) {
        loadProject(first.id)
        setMenuOpen(false)
      } else if (useAppStore.getState().storeError !== null) {
        // The room just made may take the open project that storage refused.
        try {
          autosaveOpenProject(useAppStore.getState())
        } catch {
          // Still refused; the menu goes on saying why.
        }
      }
    }
    // The open project goes without being stored, but an opened file's unsaved edits are asked about.
    if (id === state.currentProjectId) makeWayInEditors(SWITCH_QUESTION, remove, { storeLeft: false })
    else remove()
  }

  const handleRenameCommit = (id: string) => {
    const name = renameText.trim()
    if (!name) return
    setFailure(null)
    try {
      keepBeforeRename(id)
      useAppStore.getState().updateProjectsMeta(listWithUnkeptShare(renameProject(id, name)))
      setRenamingId(null)
    } catch (error) {
      // The field stays open with the typed name.
      setFailure(storeFailureReason(error))
    }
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
  const [dotColour, dotTitle] = dotState(isDirty, storeError)
  const problem = failure ?? (storeError === null ? null : notStoredText(storeError))
  const menuTitle = `Projects (${storedCount}/${MAX_PROJECTS})`
  return (
    <div ref={anchor} className="shrink-0">
      <Tooltip tip={uiTips.project}>
        <button
          type="button"
          title={uiTips.project}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen(true)}
          className="flex items-center gap-1.5 max-w-[160px] px-2 py-1 text-[11px] rounded-md ui-bg-elevated ui-text hover:bg-[var(--ui-border)] transition-colors"
        >
          <span className="truncate">{currentName}</span>
          <span className={`w-1.5 h-1.5 rounded-full shrink-0 ${dotColour}`} title={dotTitle} />
          <span className="text-[8px] ui-text-faint shrink-0">▼</span>
        </button>
      </Tooltip>
      <PopoverMenu open={menuOpen} onClose={closeMenu} anchorRef={anchor} width={256} align="start" label={menuTitle}>
        <MenuHeader title={menuTitle} hint={uiTips.project} />
        {problem === null ? null : (
          <p role="alert" className="px-3 py-1.5 text-[11px] text-red-400 border-b ui-border">
            {problem}
          </p>
        )}
        <div className="max-h-[13rem] overflow-y-auto py-1">
          {projects.map((entry) => {
            const open = entry.id === currentProjectId
            return (
              <div
                key={entry.id}
                className={`flex items-center gap-1 px-2 py-1 text-xs ${open ? 'text-indigo-300 bg-indigo-500/10' : 'ui-text-muted'}`}
              >
                {renamingId === entry.id ? (
                  <input
                    ref={nameField}
                    autoFocus
                    aria-label="Project name"
                    value={renameText}
                    onChange={(event) => setRenameText(event.target.value)}
                    onKeyDown={(event) => {
                      if (event.key === 'Enter') handleRenameCommit(entry.id)
                      if (event.key === 'Escape') {
                        skipBlurCommit.current = true
                        setRenamingId(null)
                      }
                    }}
                    onBlur={() => {
                      if (skipBlurCommit.current) skipBlurCommit.current = false
                      else handleRenameCommit(entry.id)
                    }}
                    className="flex-1 min-w-0 px-1.5 py-0.5 text-xs rounded ui-bg-elevated ui-text border ui-border outline-none"
                  />
                ) : (
                  <button
                    type="button"
                    role="menuitem"
                    tabIndex={-1}
                    title={uiTips.projectSwitch}
                    onClick={() => handleSwitchProject(entry.id)}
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
                  onClick={() => {
                    skipBlurCommit.current = false
                    setRenamingId(entry.id)
                    setRenameText(entry.name)
                  }}
                  className="px-1 ui-text-faint hover:ui-text"
                >
                  ✎
                </button>
                {projects.length > 1 ? (
                  <button
                    type="button"
                    role="menuitem"
                    tabIndex={-1}
                    aria-label={`${entry.name}: ${uiTips.projectDelete}`}
                    title={uiTips.projectDelete}
                    onClick={() => handleDeleteProject(entry.id)}
                    className="px-1 ui-text-faint hover:text-red-400"
                  >
                    ✕
                  </button>
                ) : null}
              </div>
            )
          })}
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

import { editorsHoldProjectContent } from '../projects/session'
import { saveProjectData, shortRecord } from '../projects/storage'
import { useAppStore } from '../store'
import { templateCatalog } from './templates'

function saveCurrentProject(): void {
  const state = useAppStore.getState()
  saveProjectData(state.currentProjectId, shortRecord(state))
}

// A storage failure in the first write stops everything, so the project is never replaced unsaved.
export function applyTemplate(templateId: string, closeMenu: () => void = () => {}): void {
  const template = templateCatalog.find((entry) => entry.id === templateId)
  if (!template) return
  // While the editors show an opened file, that text is the file's and must not be stored over the project.
  if (editorsHoldProjectContent(useAppStore.getState())) saveCurrentProject()
  const store = useAppStore.getState()
  store.initializeStore({
    htmlCode: template.html,
    cssCode: template.css,
    jsCode: template.js,
    activeLibraries: template.libraries.map((library) => ({ ...library })),
  })
  store.bumpProjectVersion()
  store.forceRefreshPreview()
  closeMenu()
  saveCurrentProject()
}

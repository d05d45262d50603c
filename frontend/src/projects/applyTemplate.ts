import { editorsHoldProjectContent, storeOpenProject, storeOpenProjectIfChanged } from './session'
import { shortRecord } from './storage'
import { useAppStore } from '../store'
import { templateCatalog } from '../catalog/templates'

// Writes the short record of the open project; false when storage refuses (the project button then says why).
function stored(write: typeof storeOpenProject): boolean {
  try {
    write(useAppStore.getState(), shortRecord(useAppStore.getState()))
    return true
  } catch {
    return false
  }
}

// A storage failure in the first write stops everything, so the project is never replaced unsaved.
export function applyTemplate(templateId: string, closeMenu: () => void = () => {}): void {
  const template = templateCatalog.find((entry) => entry.id === templateId)
  if (!template) return
  // While the editors show an opened file, the template changes that document: nothing is stored over the
  // project, and the file has unsaved changes, which a later switch or close asks about.
  const intoFile = !editorsHoldProjectContent(useAppStore.getState())
  if (!intoFile && !stored(storeOpenProjectIfChanged)) return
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
  if (intoFile) store.setDirty(true)
  else stored(storeOpenProject)
}

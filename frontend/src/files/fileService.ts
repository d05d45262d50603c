import { detectDesktop } from './desktop'
import { ACCEPTED_EXTENSIONS, buildSavedHtml, isForeignFormat, parseOpenedFile, type PaneTexts } from './savedDocument'

export interface OpenedFile extends PaneTexts {
  filePath: string
}

export interface FileService {
  readonly isDesktop: boolean
  // A given path is one the host handed over (command line, second launch); none shows the open dialog.
  openProject(path?: string): Promise<OpenedFile | null>
  saveProject(html: string, css: string, js: string, path?: string | null): Promise<string | null>
  saveProjectAs(html: string, css: string, js: string): Promise<string | null>
  exportZip(blob: Blob, fileName: string): Promise<boolean>
}

export const DEFAULT_SAVE_NAME = 'project.html'
export const WEB_PROJECT_FILTER = { name: 'Web project files', extensions: [...ACCEPTED_EXTENSIONS] }
export const HTML_FILTER = { name: 'HTML files', extensions: ['html', 'htm'] }
export const ZIP_FILTER = { name: 'ZIP archive', extensions: ['zip'] }

export const BrowserFileService: FileService = {
  isDesktop: false,
  openProject: async () => null,
  saveProject: async () => null,
  saveProjectAs: async () => null,
  exportZip: async () => false,
}

// Where Save may not write in place, the save dialog starts from this suggestion instead.
function saveSuggestion(path: string): string {
  if (!isForeignFormat(path)) return path
  return path.slice(0, path.lastIndexOf('.')) + '.html'
}

export async function createDesktopFileService(): Promise<FileService> {
  const [dialog, fs] = await Promise.all([import('../host/dialog'), import('../host/fs')])
  // Paths Save may write in place: those the user chose in a dialog during this run. A file handed over at
  // launch is confirmed once in the save dialog, and a stylesheet, script or text file opened here is not one
  // the user chose to hold HTML.
  const writable = new Set<string>()

  const writeDocument = async (path: string, html: string, css: string, js: string) => {
    await fs.writeTextFile(path, buildSavedHtml(html, css, js))
    return path
  }

  const askAndWrite = async (html: string, css: string, js: string, defaultPath: string) => {
    const path = await dialog.save({ filters: [HTML_FILTER], defaultPath })
    if (!path) return null
    writable.add(path)
    return writeDocument(path, html, css, js)
  }

  return {
    isDesktop: true,
    async openProject(path) {
      let chosen: string | null
      if (path !== undefined) {
        if (path === '') return null
        // The host admits the files it hands over to the file system's scope, so they read as picked ones do.
        chosen = path
      } else {
        const answer = await dialog.open({ multiple: false, filters: [WEB_PROJECT_FILTER] })
        chosen = Array.isArray(answer) ? (answer[0] ?? null) : answer
        if (!chosen) return null
        if (!isForeignFormat(chosen)) writable.add(chosen)
      }
      const text = await fs.readTextFile(chosen)
      return { ...parseOpenedFile(text, chosen), filePath: chosen }
    },
    async saveProject(html, css, js, path) {
      if (!path) return askAndWrite(html, css, js, DEFAULT_SAVE_NAME)
      // A handed-over file is confirmed once in the dialog; other formats get an .html name to start from.
      if (!writable.has(path)) return askAndWrite(html, css, js, saveSuggestion(path))
      return writeDocument(path, html, css, js)
    },
    saveProjectAs(html, css, js) {
      return askAndWrite(html, css, js, DEFAULT_SAVE_NAME)
    },
    async exportZip(blob, fileName) {
      const defaultPath = fileName.endsWith('.zip') ? fileName : `${fileName}.zip`
      const path = await dialog.save({ filters: [ZIP_FILTER], defaultPath })
      if (!path) return false
      await fs.writeFile(path, new Uint8Array(await blob.arrayBuffer()))
      return true
    },
  }
}

let cachedService: FileService | undefined

export async function getFileService(): Promise<FileService> {
  if (cachedService) return cachedService
  if (await detectDesktop()) {
    try {
      cachedService = await createDesktopFileService()
      return cachedService
    } catch {
      // Fall through: the browser stub serves for the rest of the page's life.
    }
  }
  cachedService = BrowserFileService
  return cachedService
}

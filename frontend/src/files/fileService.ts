import { edition } from '../edition'
import type { DialogFilter } from '../host/dialog'
import {
  ACCEPTED_EXTENSIONS,
  buildSavedHtml,
  fileForm,
  parseOpenedFile,
  savedText,
  type FileForm,
  type PaneTexts,
} from './savedDocument'
import { changedSince, knownAs, knownFile, noteKnownFile, type KnownFile } from './knownFiles'
import { decodeFileBytes, type DeclaringKind } from './textDecoding'

export interface OpenedFile extends PaneTexts {
  filePath: string
  // What of the page the panes do not hold, in words; empty when it opened whole.
  leftOut: string[]
  // The encoding in which some of its bytes did not decode (they read as U+FFFD); null when all did.
  undecodable: string | null
  // The file as read, to be noted once the editors take it.
  known: KnownFile
}

// Why Save asks before it writes in place. `overwrite`: the file holds more than the editors (what its opening
// left out, text that did not decode, a change another program made since); `form`: a stylesheet, script or
// text file cannot hold what the panes now hold.
export type SaveQuestion =
  | { kind: 'overwrite'; path: string; leftOut: string[]; undecodable: string | null; changedOnDisk: boolean }
  | { kind: 'form'; path: string; form: Exclude<FileForm, 'html'> }

// `saveAs` writes the saved document to a path chosen in the save dialog; `replace` writes in place.
export type SaveAnswer = 'saveAs' | 'replace' | 'cancel'
export type AskBeforeSaving = (question: SaveQuestion) => Promise<SaveAnswer>

export interface FileService {
  readonly isDesktop: boolean
  // A given path is one the host handed over (command line, second launch); none shows the open dialog.
  openProject(path?: string): Promise<OpenedFile | null>
  // `ask` is asked before a write in place that would lose something; without it such a save does not happen.
  saveProject(html: string, css: string, js: string, path?: string | null, ask?: AskBeforeSaving): Promise<string | null>
  saveProjectAs(html: string, css: string, js: string): Promise<string | null>
  exportZip(blob: Blob, fileName: string): Promise<boolean>
}

export const DEFAULT_SAVE_NAME = 'project.html'
export const WEB_PROJECT_FILTER = { name: 'Web project files', extensions: [...ACCEPTED_EXTENSIONS] }
export const HTML_FILTER = { name: 'HTML files', extensions: ['html', 'htm'] }
export const ZIP_FILTER = { name: 'ZIP archive', extensions: ['zip'] }
// The save dialog that confirms a handed-over file of its own form.
const FORM_FILTERS: Record<FileForm, DialogFilter> = {
  html: HTML_FILTER,
  css: { name: 'CSS files', extensions: ['css'] },
  js: { name: 'JavaScript files', extensions: ['js'] },
  text: { name: 'Text files', extensions: ['txt', 'md'] },
}

export const BrowserFileService: FileService = {
  isDesktop: false,
  openProject: async () => null,
  saveProject: async () => null,
  saveProjectAs: async () => null,
  exportZip: async () => false,
}

const refuseToAsk: AskBeforeSaving = async () => 'cancel'

function withExtension(path: string, tail: string): string {
  const dot = path.lastIndexOf('.')
  return (dot > path.lastIndexOf('/') ? path.slice(0, dot) : path) + tail
}

// Where Save As starts when Save may not write in place: beside the file, under a name of its own.
function saveAsSuggestion(question: SaveQuestion): string {
  if (question.kind === 'form') return withExtension(question.path, '.html')
  const dot = question.path.lastIndexOf('.')
  return withExtension(question.path, `-edited${dot > question.path.lastIndexOf('/') ? question.path.slice(dot) : '.html'}`)
}

const DECLARING: Record<FileForm, DeclaringKind> = { html: 'page', css: 'stylesheet', js: 'plain', text: 'plain' }

function readOpenedFile(bytes: Uint8Array, path: string): Omit<OpenedFile, 'filePath' | 'known'> {
  const decoded = decodeFileBytes(bytes, DECLARING[fileForm(path)])
  return { ...parseOpenedFile(decoded.text, path), undecodable: decoded.undecodable ? decoded.encoding : null }
}

export async function createDesktopFileService(): Promise<FileService> {
  const [dialog, fs] = await Promise.all([import('../host/dialog'), import('../host/fs')])
  // Paths Save may write in place: those the user chose in a dialog during this run. A file handed over at
  // launch is confirmed once, in the save dialog or in the question before a write in place.
  const writable = new Set<string>()
  const write = async (path: string, text: string) => {
    await fs.writeTextFile(path, text)
    noteKnownFile(path, await knownAs(new TextEncoder().encode(text), [], null))
    return path
  }

  const askAndWrite = async (html: string, css: string, js: string, defaultPath: string) => {
    const path = await dialog.save({ filters: [HTML_FILTER], defaultPath })
    if (!path) return null
    writable.add(path)
    return write(path, buildSavedHtml(html, css, js))
  }

  // What writing in place would lose: the file as the program last read or wrote it, and whether it has changed
  // since; a file known neither from this page nor from its unsaved copy is read now. Null when it cannot be read.
  const beforeWriting = async (path: string): Promise<SaveQuestion | null> => {
    const bytes = await fs.readFile(path).catch(() => null)
    if (!bytes) return null
    let leftOut: string[]
    let undecodable: string | null
    let changedOnDisk = false
    const last = knownFile(path)
    if (last) {
      ;({ leftOut, undecodable } = last)
      changedOnDisk = await changedSince(bytes, last)
    } else {
      ;({ leftOut, undecodable } = readOpenedFile(bytes, path))
    }
    if (leftOut.length === 0 && undecodable === null && !changedOnDisk) return null
    return { kind: 'overwrite', path, leftOut, undecodable, changedOnDisk }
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
        writable.add(chosen)
      }
      const bytes = await fs.readFile(chosen)
      const opened = readOpenedFile(bytes, chosen)
      return { ...opened, filePath: chosen, known: await knownAs(bytes, opened.leftOut, opened.undecodable) }
    },
    async saveProject(html, css, js, path, ask = refuseToAsk) {
      if (!path) return askAndWrite(html, css, js, DEFAULT_SAVE_NAME)
      const form = fileForm(path)
      const text = savedText(form, { html, css, js })
      const question: SaveQuestion | null =
        text === null && form !== 'html' ? { kind: 'form', path, form } : await beforeWriting(path)
      if (question) {
        const answer = await ask(question)
        if (answer === 'cancel' || (answer === 'replace' && text === null)) return null
        if (answer === 'saveAs') return askAndWrite(html, css, js, saveAsSuggestion(question))
        writable.add(path)
      }
      if (writable.has(path)) return write(path, text!)
      // A handed-over file is confirmed once in the dialog, which offers its own form.
      const confirmed = await dialog.save({ filters: [FORM_FILTERS[form]], defaultPath: path })
      if (!confirmed) return null
      writable.add(confirmed)
      return write(confirmed, text!)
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

export function getFileService(): Promise<FileService> {
  return edition().fileService()
}

// A copy of an open file's unsaved text, so that neither a page that had to be restarted nor a program that was
// killed loses it. The host keeps it as a file in the data folder, written as saves are: no storage quota bounds
// it, so a file as large as Open reads keeps its copy too. It goes once the file is saved or its changes given up.
import { edition, type HostLink } from '../edition'
import { hostCommands } from '../host/protocol'
import { readKnownFile, type KnownFile } from './knownFiles'

// Where earlier versions kept the copy, in local storage: still read once, so that an update loses none.
export const UNSAVED_COPY_KEY = 'quillpane_unsaved_file'

export interface UnsavedCopy {
  path: string
  htmlCode: string
  cssCode: string
  jsCode: string
  // The file as the program last read or wrote it, so that a Save after a restart notices a change made since.
  file?: KnownFile
}

// What is left when a copy could not be written: the file, and why its changes were not kept.
export interface LostCopy {
  path: string
  lost: string
}

function parseCopy(text: string | null): UnsavedCopy | LostCopy | null {
  try {
    const value: unknown = JSON.parse(text ?? 'null')
    if (typeof value !== 'object' || value === null) return null
    const { path, htmlCode, cssCode, jsCode, lost, file } = value as Record<string, unknown>
    if (typeof path !== 'string' || path === '') return null
    if (typeof lost === 'string') return { path, lost }
    const texts = [htmlCode, cssCode, jsCode]
    if (!texts.every((t) => typeof t === 'string')) return null
    const copy: UnsavedCopy = { path, htmlCode: htmlCode as string, cssCode: cssCode as string, jsCode: jsCode as string }
    const known = readKnownFile(file)
    return known ? { ...copy, file: known } : copy
  } catch {
    return null
  }
}

export const isLostCopy = (copy: UnsavedCopy | LostCopy): copy is LostCopy => 'lost' in copy

function legacyCopy(): string | null {
  try {
    return localStorage.getItem(UNSAVED_COPY_KEY)
  } catch {
    return null
  }
}

// Where the copies are kept: by the desktop host, or nowhere (a browser opens no files).
export interface UnsavedCopies {
  // The copy the last run or page left, if any.
  read(): Promise<UnsavedCopy | LostCopy | null>
  // Writes the copy; rejects with the host's sentence when it cannot be kept. Then a note of that takes its
  // place, so that the next start can say the changes were lost, and no older copy is offered as if it were the last.
  store(copy: UnsavedCopy): Promise<void>
  drop(): void
}

export const noUnsavedCopies: UnsavedCopies = {
  read: async () => null,
  store: async () => undefined,
  drop: () => undefined,
}

export function hostUnsavedCopies(host: HostLink): UnsavedCopies {
  // How often the copy was given up: a note of a failed write must not come after that.
  let drops = 0

  const copies: UnsavedCopies = {
    async read() {
      let text: string | null = null
      try {
        text = await host.invoke<string | null>(hostCommands.readUnsavedCopy)
      } catch {
        // A copy that cannot be read is none to offer.
      }
      return parseCopy(text ?? legacyCopy())
    },
    async store(copy) {
      const dropsBefore = drops
      try {
        await host.invoke(hostCommands.keepUnsavedCopy, { text: JSON.stringify(copy) })
      } catch (reason) {
        // Unless the copy was given up meanwhile (a save): the note would come after that.
        if (drops === dropsBefore) {
          const lost: LostCopy = { path: copy.path, lost: String(reason) }
          await host.invoke(hostCommands.keepUnsavedCopy, { text: JSON.stringify(lost) }).catch(() => copies.drop())
        }
        throw String(reason)
      }
    },
    drop() {
      drops++
      void host.invoke(hostCommands.dropUnsavedCopy).catch(() => undefined)
      try {
        localStorage.removeItem(UNSAVED_COPY_KEY)
      } catch {
        // Storage that cannot be reached holds no copy to offer either.
      }
    },
  }
  return copies
}

export const readUnsavedCopy = () => edition().unsavedCopies.read()
export const storeUnsavedCopy = (copy: UnsavedCopy) => edition().unsavedCopies.store(copy)
export const dropUnsavedCopy = () => edition().unsavedCopies.drop()

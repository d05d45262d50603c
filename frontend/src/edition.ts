import type { FileService } from './files/fileService'
import type { UnsavedCopies } from './files/unsavedCopy'
import type { PreviewTarget } from './preview/previewTarget'

// What differs between the desktop program and the browser edition. Each edition's implementations are one
// module (boot/desktop.ts, boot/browser.ts); main.tsx picks one as the page boots and installs it here, where
// the rest of the page asks for it. This module knows only types, so every layer may import it.

// The desktop host's commands and events.
export interface HostLink {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>
  listen<T>(event: string, handler: (event: { payload: T }) => void): Promise<() => Promise<void>>
}

export interface Edition {
  // The desktop shell's host: its menu, close and hand-over events, its window and data folder. None in a browser.
  readonly host: HostLink | null
  // What the edition starts as the page boots, before it renders.
  boot(): void
  // Where the preview area runs documents.
  previewTarget(): PreviewTarget
  fileService(): Promise<FileService>
  openUrl(url: string): Promise<void>
  // Never rejects: true when the text reached the clipboard.
  copyText(text: string): Promise<boolean>
  // The address a share link's fragment is put after.
  shareBase(): string
  readonly unsavedCopies: UnsavedCopies
  // Where the window's title goes; a browser tab's title is left alone.
  showTitle(title: string): void
  // Where a page restarted under the user notes what it held; none where a reload is the user's own doing.
  readonly pageSessions: (() => Storage) | null
  // Makes leaving the page ask first, until the function it gives is called; none where the shell asks itself.
  readonly guardUnload: (() => () => void) | null
}

let installed: Edition | null = null

export function installEdition(edition: Edition): void {
  installed = edition
}

export function edition(): Edition {
  if (!installed) throw new Error('No edition was installed as the page booted.')
  return installed
}

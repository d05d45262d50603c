import type { Edition, HostLink } from '../edition'
import { detectDesktop } from '../files/desktop'
import { BrowserFileService, createDesktopFileService, type FileService } from '../files/fileService'
import { hostUnsavedCopies } from '../files/unsavedCopy'
import { invoke } from '../host/core'
import { listen } from '../host/event'
import { openUrl } from '../host/opener'
import { createNativePreview } from '../preview/nativePreview'
import { copyInShell } from '../share/copyText'
import { BROWSER_APP_URL } from '../share/shareLink'

// The desktop program: the host's own preview view, the host's dialogs and files, its opener and clipboard,
// the window's title, and a page session that outlives a restarted page. Share links point at the browser
// edition, since the desktop's own page has no address others can open.
export function desktopEdition(): Edition {
  const preview = createNativePreview()
  let files: Promise<FileService> | undefined
  const host: HostLink = { invoke, listen }
  return {
    host,
    // The preview's handshake with the shell goes out now: its answers are in when the preview mounts.
    boot: () => void preview.start().catch(() => undefined),
    previewTarget: () => preview,
    // The shell's own desktop flag decides; a service that fails to set up leaves the browser's stub for the
    // rest of the page's life.
    fileService: () =>
      (files ??= detectDesktop().then((desktop) => (desktop ? createDesktopFileService().catch(() => BrowserFileService) : BrowserFileService))),
    openUrl,
    copyText: (text) => copyInShell(text),
    shareBase: () => BROWSER_APP_URL,
    unsavedCopies: hostUnsavedCopies(host),
    showTitle: (title) => {
      document.title = title
    },
    pageSessions: () => sessionStorage,
    guardUnload: null,
  }
}

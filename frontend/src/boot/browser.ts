import { openInBrowserTab } from '../about/links'
import { askBeforeUnload } from '../app/useUnloadGuard'
import type { Edition } from '../edition'
import { BrowserFileService } from '../files/fileService'
import { noUnsavedCopies } from '../files/unsavedCopy'
import { createFramePreview } from '../preview/framePreview'
import { copyInBrowser } from '../share/copyText'

// The browser edition: the preview in a sandboxed frame of the page, no files, and links that open tabs.
export function browserEdition(): Edition {
  return {
    host: null,
    boot: () => undefined,
    previewTarget: createFramePreview,
    fileService: async () => BrowserFileService,
    openUrl: openInBrowserTab,
    copyText: (text) => copyInBrowser(text),
    shareBase: () => window.location.origin + window.location.pathname,
    unsavedCopies: noUnsavedCopies,
    showTitle: () => undefined,
    pageSessions: null,
    guardUnload: askBeforeUnload,
  }
}

// The editor's clipboard service, on WebKit engines, starts a clipboard write on every keydown and click of the
// page (a pending write that a later copy may complete, for copies that run outside a user gesture). Each one
// is a round trip to the engine's clipboard, a few to fifteen milliseconds on the page's thread per keystroke,
// and no copy of this page needs it: the editor's own copy and cut go through the engine's copy event, and its
// other copies run within the click that asks for them.
import { BrowserClipboardService } from 'monaco-editor/esm/vs/platform/clipboard/browser/clipboardService.js'

export function skipClipboardPrewrites(): void {
  BrowserClipboardService.prototype.installWebKitWriteTextWorkaround = () => {}
}

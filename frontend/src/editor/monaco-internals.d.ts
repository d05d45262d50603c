// The one internal module of the editor that the page reaches into (see clipboardPrewrite.ts).
declare module 'monaco-editor/esm/vs/platform/clipboard/browser/clipboardService.js' {
  export class BrowserClipboardService {
    installWebKitWriteTextWorkaround(): void
  }
}

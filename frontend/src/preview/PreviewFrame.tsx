import type { RefObject } from 'react'

interface PreviewFrameProps {
  documentText: string
  sandbox: string
  frameRef: RefObject<HTMLIFrameElement | null>
}

// The browser edition's preview: a sandboxed srcdoc frame inside the page. The desktop program lays a web view
// of its own over the preview area instead (NativePreviewSlot).
export function PreviewFrame({ documentText, sandbox, frameRef }: PreviewFrameProps) {
  return <iframe ref={frameRef} title="Live Preview" className="w-full h-full border-0" srcDoc={documentText} sandbox={sandbox} />
}

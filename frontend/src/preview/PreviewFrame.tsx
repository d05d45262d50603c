import { useEffect, useRef, type RefObject } from 'react'
import { hasShellGlobal } from '../host/core'

// The desktop shell serves a small loader page in an origin of its own with a permissive policy: the app page
// keeps its strict policy, and the preview's scripts never share the app's origin, storage or command channel.
export const SHELL_PREVIEW_URL = 'quillpane-preview://frame/'
const READY = 'quillpane-preview-ready'
const DOCUMENT = 'quillpane-preview-document'

interface PreviewFrameProps {
  documentText: string
  sandbox: string
  frameRef: RefObject<HTMLIFrameElement | null>
}

const frameProps = { title: 'Live Preview', className: 'w-full h-full border-0' } as const

export function PreviewFrame(props: PreviewFrameProps) {
  return hasShellGlobal() ? <ShellPreviewFrame {...props} /> : <SrcdocPreviewFrame {...props} />
}

function SrcdocPreviewFrame({ documentText, sandbox, frameRef }: PreviewFrameProps) {
  return <iframe ref={frameRef} {...frameProps} srcDoc={documentText} sandbox={sandbox} />
}

// The loader takes one document per load: each new document reloads it, and its ready message fetches the text.
function ShellPreviewFrame({ documentText, sandbox, frameRef }: PreviewFrameProps) {
  const latest = useRef(documentText)
  const loaded = useRef(documentText)

  useEffect(() => {
    latest.current = documentText
    const frame = frameRef.current
    if (!frame || loaded.current === documentText) return
    loaded.current = documentText
    frame.src = SHELL_PREVIEW_URL
  }, [documentText, frameRef])

  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const frameWindow = frameRef.current?.contentWindow
      if (!frameWindow || event.source !== frameWindow) return
      // Every load of the loader asks once; answering each ask keeps an aborted load from swallowing the text.
      if ((event.data as { type?: unknown } | null)?.type !== READY) return
      // The frame may be sandboxed into an opaque origin, so no narrower target origin can match it.
      frameWindow.postMessage({ type: DOCUMENT, html: latest.current }, '*')
    }
    window.addEventListener('message', onMessage)
    return () => window.removeEventListener('message', onMessage)
  }, [frameRef])

  return <iframe ref={frameRef} {...frameProps} src={SHELL_PREVIEW_URL} sandbox={sandbox} />
}

import { useEffect, useLayoutEffect, useRef } from 'react'
import { useAppStore, type PreviewBackground } from '../store'
import { createConsoleIntake } from './consoleIntake'
import { previewBackgrounds } from './constants'
import type { PreviewTarget, Upcoming } from './previewTarget'

interface PreviewAreaProps {
  target: PreviewTarget
  documentText: string
  // The edit of the upcoming document that documentText is, when it is one.
  documentEdit: number | null
  // The document the current code makes, due once its delay has run: sent ahead meanwhile to a target that
  // takes it.
  upcoming: Upcoming | null
  sandbox: string
  background: PreviewBackground
  viewport: number | null
  // A new identity runs the document afresh, as a replaced frame does.
  identity: string
}

// Escape in the preview leaves full screen as it does in the app; the keyboard goes back to the button that entered.
function leaveFullscreen() {
  const store = useAppStore.getState()
  if (!store.previewFullscreen) return
  store.togglePreviewFullscreen()
  requestAnimationFrame(() => document.querySelector<HTMLElement>('[data-fullscreen-toggle]')?.focus())
}

// The preview area: the element where the preview's documents run, in the browser edition's frame or under
// the desktop host's own view. Their console lines go to the area's console intake, an ended preview to the store.
export function PreviewArea({ target, documentText, documentEdit, upcoming, sandbox, background, viewport, identity }: PreviewAreaProps) {
  const area = useRef<HTMLDivElement>(null)
  const attached = useRef(false)
  const style = { background, backdropClass: previewBackgrounds[background] ?? previewBackgrounds.white, viewport }
  const latest = useRef({ documentText, documentEdit, sandbox, identity, style })
  latest.current = { documentText, documentEdit, sandbox, identity, style }

  useLayoutEffect(() => {
    let live = true
    const intake = createConsoleIntake()
    const detach = target.attach(area.current!, latest.current.style, {
      ready: () => {
        if (!live) return
        attached.current = true
        const { documentText: text, documentEdit: edit, sandbox: tokens, identity: id } = latest.current
        target.show(text, tokens, id, edit)
      },
      consoleLines: (lines) => intake.takeConsoleEntries(lines),
      consoleBatch: intake.storeConsoleBatch,
      ended: (reason) => useAppStore.getState().setPreviewHalt({ reason, atStart: false }),
      escape: leaveFullscreen,
    })
    return () => {
      live = false
      attached.current = false
      detach()
      intake.dispose()
    }
  }, [target])

  // Handed over with the render that made it, not after the page's next paint: the delay before a document
  // runs is the designed one.
  useLayoutEffect(() => {
    if (attached.current) target.show(documentText, sandbox, identity, documentEdit)
  }, [target, documentText, documentEdit, sandbox, identity])

  useEffect(() => {
    if (attached.current && target.takesAhead && upcoming !== null && upcoming.text !== latest.current.documentText)
      target.prepare(upcoming.text, latest.current.sandbox, upcoming.edit)
  }, [target, upcoming])

  useLayoutEffect(() => {
    target.place(latest.current.style)
  }, [target, background, viewport])

  return <div ref={area} className={target.areaClass(style)} data-preview-slot="" />
}

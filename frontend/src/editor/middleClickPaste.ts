// On X11, WebKitGTK pastes the primary selection at a middle click through the page's paste event, but the
// event carries the clipboard's data, not the selection's. The editor inserts the event's data and cancels the
// engine's own insertion, so a middle click pasted the clipboard, or nothing. For a middle-click paste into an
// editor the event is kept from the editor: the engine inserts the selection into the editor's text field, and
// the editor takes that as typed text, at the place the click put the cursor.
export function letMiddleClickPastesThrough(win: Window = window): void {
  let middleRelease = false
  win.addEventListener(
    'mouseup',
    (event) => {
      if (event.button !== 1) return
      // The engine's paste follows the release within the same turn.
      middleRelease = true
      setTimeout(() => {
        middleRelease = false
      })
    },
    true,
  )
  win.addEventListener(
    'paste',
    (event) => {
      if (middleRelease && event.target instanceof Element && event.target.closest('.monaco-editor'))
        event.stopImmediatePropagation()
    },
    true,
  )
}

// Calls `place` on every resize of the window and every scroll anywhere in the page (capture phase, so that
// scrolling inside any container counts), for things drawn at a place worked out from another element.
// Returns the function that stops it.
export function followLayout(place: () => void): () => void {
  window.addEventListener('resize', place)
  window.addEventListener('scroll', place, true)
  return () => {
    window.removeEventListener('resize', place)
    window.removeEventListener('scroll', place, true)
  }
}

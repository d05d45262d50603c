import { useEffect } from 'react'
import { edition } from '../edition'
import { useAppStore } from '../store'

// In a browser, leaving or reloading the page while storage refuses the open project asks first: the project
// lives only in this page. The desktop shell asks in its own close prompt.
export function useUnloadGuard(): void {
  const storeError = useAppStore((s) => s.storeError)
  useEffect(() => {
    const guard = edition().guardUnload
    if (storeError === null || !guard) return
    return guard()
  }, [storeError])
}

// The browser's own question before the page goes; gives the function that stops asking.
export function askBeforeUnload(): () => void {
  const ask = (event: BeforeUnloadEvent) => {
    event.preventDefault()
    // Older engines ask only when a value is set.
    event.returnValue = ''
  }
  window.addEventListener('beforeunload', ask)
  return () => window.removeEventListener('beforeunload', ask)
}

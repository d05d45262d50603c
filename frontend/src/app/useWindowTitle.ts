import { useEffect } from 'react'
import { isDesktopShell } from '../files/desktop'
import { useAppStore } from '../store'
import { windowTitle } from './documentActions'

// The desktop window names the open file and marks unsaved changes; a browser tab's title is left alone.
export function useWindowTitle(): void {
  const currentFilePath = useAppStore((s) => s.currentFilePath)
  const isDirty = useAppStore((s) => s.isDirty)
  useEffect(() => {
    if (isDesktopShell()) document.title = windowTitle(currentFilePath, isDirty)
  }, [currentFilePath, isDirty])
}

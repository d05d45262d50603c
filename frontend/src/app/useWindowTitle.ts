import { useEffect } from 'react'
import { edition } from '../edition'
import { useAppStore } from '../store'
import { windowTitle } from './documentActions'

// The desktop window names the open file and marks unsaved changes; a browser tab's title is left alone.
export function useWindowTitle(): void {
  const currentFilePath = useAppStore((s) => s.currentFilePath)
  const isDirty = useAppStore((s) => s.isDirty)
  useEffect(() => {
    edition().showTitle(windowTitle(currentFilePath, isDirty))
  }, [currentFilePath, isDirty])
}

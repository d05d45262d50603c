import { useEffect } from 'react'
import { uiThemeOf, useAppStore, type UiTheme } from '../store'

const darkQuery = '(prefers-color-scheme: dark)'

export function systemColorScheme(): 'dark' | 'light' {
  return window.matchMedia(darkQuery).matches ? 'dark' : 'light'
}

export function setUiThemeAttribute(theme: UiTheme): void {
  document.documentElement.setAttribute('data-ui-theme', theme)
}

export function useUiTheme(): void {
  const editorTheme = useAppStore((s) => s.editorTheme)
  const uiFollowSystem = useAppStore((s) => s.uiFollowSystem)

  useEffect(() => {
    if (!uiFollowSystem) {
      setUiThemeAttribute(uiThemeOf(editorTheme))
      return
    }
    const apply = () => setUiThemeAttribute(systemColorScheme())
    apply()
    const query = window.matchMedia(darkQuery)
    query.addEventListener('change', apply)
    return () => query.removeEventListener('change', apply)
  }, [editorTheme, uiFollowSystem])
}

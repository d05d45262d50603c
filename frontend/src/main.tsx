import './app/immediateTasks'
import './editor/bootMonaco'
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import './index.css'
import { loadPreferences, uiThemeOf } from './store'
import { setUiThemeAttribute, systemColorScheme } from './theme'
import App from './app/App'
import { isDesktopShell } from './files/desktop'
import { nativePreviewOf } from './preview/previewTarget'

const preferences = loadPreferences()
setUiThemeAttribute(preferences.uiFollowSystem ? systemColorScheme() : uiThemeOf(preferences.editorTheme))

// The desktop preview's handshake with the shell goes out now: its answers are in when the preview mounts.
if (isDesktopShell()) nativePreviewOf(window.__QUILLPANE__ ?? window).start().catch(() => {})

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
)

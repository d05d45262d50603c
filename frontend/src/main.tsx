import './app/immediateTasks'
import './editor/bootMonaco'
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import './index.css'
import { loadPreferences, uiThemeOf } from './store'
import { setUiThemeAttribute, systemColorScheme } from './theme'
import App from './app/App'

const preferences = loadPreferences()
setUiThemeAttribute(preferences.uiFollowSystem ? systemColorScheme() : uiThemeOf(preferences.editorTheme))

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
)

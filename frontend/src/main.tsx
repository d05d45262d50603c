import './app/immediateTasks'
import './editor/bootMonaco'
import { StrictMode } from 'react'
import { createRoot } from 'react-dom/client'
import './index.css'
import { loadPreferences, uiThemeOf } from './store'
import { setUiThemeAttribute, systemColorScheme } from './theme'
import App from './app/App'
import { pickEdition } from './boot/pick'
import { installEdition } from './edition'

const preferences = loadPreferences()
setUiThemeAttribute(preferences.uiFollowSystem ? systemColorScheme() : uiThemeOf(preferences.editorTheme))

const edition = pickEdition()
installEdition(edition)
edition.boot()

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
)

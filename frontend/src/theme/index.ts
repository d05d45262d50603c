export { systemColorScheme, setUiThemeAttribute, useUiTheme } from './useUiTheme'

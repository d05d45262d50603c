export { Workspace } from './Workspace'
export { PaneHeader } from './PaneHeader'

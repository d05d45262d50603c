export { EditorPane, PUBLISH_DELAY_MS } from './EditorPane'
export * from './panes'

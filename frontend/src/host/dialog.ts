import { invoke } from './core'

export interface DialogFilter {
  name: string
  extensions: string[]
}
export interface OpenDialogOptions {
  multiple?: boolean
  directory?: boolean
  filters?: DialogFilter[]
  defaultPath?: string
  title?: string
}
export interface SaveDialogOptions {
  filters?: DialogFilter[]
  defaultPath?: string
  title?: string
}

// null when the user cancels; a path (or paths with `multiple`) otherwise.
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options })
}

export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options })
}

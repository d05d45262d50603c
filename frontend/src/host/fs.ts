import { invoke } from './core'

// The file-system service admits only paths picked in a dialog, dropped on the window or handed over at launch
// during this run.
export function readTextFile(path: string): Promise<string> {
  return invoke('plugin:fs|read_text_file', { path })
}

export async function writeTextFile(path: string, contents: string): Promise<void> {
  await invoke('plugin:fs|write_text_file', { path, contents })
}

export async function writeFile(path: string, data: Uint8Array): Promise<void> {
  // Bytes travel as Base64 so the channel stays JSON.
  let binary = ''
  for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000))
  await invoke('plugin:fs|write_file', { path, data: btoa(binary) })
}

import { invoke } from './core'

// The file-system service admits only paths picked in a dialog, dropped on the window or handed over at launch
// during this run. A file is read as its bytes, for the page to decode in the file's own encoding; they travel
// as Base64.
export async function readFile(path: string): Promise<Uint8Array> {
  const binary = atob(await invoke<string>('plugin:fs|read_file', { path }))
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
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

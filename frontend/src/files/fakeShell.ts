// A stand-in for the desktop shell's page global: dialogs answer from a queue, and the file system
// admits only paths that a dialog gave out or the host handed over, as the real service does.
import { vi } from 'vitest'
import { hostCommands } from '../host/protocol'

export interface FakeShell {
  // A file's text (held as UTF-8) or its bytes.
  files: Map<string, string | Uint8Array>
  dialogAnswers: Array<string | null>
  calls: Array<{ cmd: string; args: Record<string, unknown> }>
  invoke: ReturnType<typeof vi.fn>
  // What the host does when a launch hands files over: admits them, and the page then gets their paths.
  handOver(...paths: string[]): void
  // The most characters of unsaved copy the data folder takes; a longer one is refused as a full disk would.
  copyRoom: number
}

export const FULL_DATA_FOLDER = 'Failed to write /home/u/.local/share/com.tovrin.quillpane/unsaved-file.json: No space left on device'

// The fake keeps the data folder's unsaved copy where earlier versions of the page kept it (local storage), so a
// test reads the copy in one place whichever wrote it.
const COPY_KEY = 'quillpane_unsaved_file'
// Left out of `calls`, which holds the dialog and file calls the page made.
const DATA_FOLDER_COMMANDS = new Set<string>([hostCommands.keepUnsavedCopy, hostCommands.readUnsavedCopy, hostCommands.dropUnsavedCopy, hostCommands.checkDataFolder])

export function installFakeShell(options: { desktop?: boolean } = {}): FakeShell {
  const admitted = new Set<string>()
  const shell: FakeShell = {
    files: new Map(),
    dialogAnswers: [],
    calls: [],
    invoke: vi.fn(),
    handOver: (...paths) => paths.forEach((path) => admitted.add(path)),
    copyRoom: Infinity,
  }
  const guard = (path: string) => {
    if (!admitted.has(path)) throw `forbidden path: ${path}`
  }
  shell.invoke.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) => {
    if (!DATA_FOLDER_COMMANDS.has(cmd)) shell.calls.push({ cmd, args })
    const path = args.path as string
    switch (cmd) {
      case 'plugin:dialog|open':
      case 'plugin:dialog|save': {
        const answer = shell.dialogAnswers.shift() ?? null
        if (answer) admitted.add(answer)
        return answer
      }
      case 'plugin:fs|read_file': {
        guard(path)
        const held = shell.files.get(path)
        if (held === undefined) throw 'No such file or directory (os error 2)'
        const bytes = typeof held === 'string' ? new TextEncoder().encode(held) : held
        return btoa(String.fromCharCode(...bytes))
      }
      case 'plugin:fs|write_text_file':
        guard(path)
        shell.files.set(path, args.contents as string)
        return null
      case 'plugin:fs|write_file':
        guard(path)
        shell.files.set(path, atob(args.data as string))
        return null
      case hostCommands.keepUnsavedCopy:
        if ((args.text as string).length > shell.copyRoom) throw FULL_DATA_FOLDER
        localStorage.setItem(COPY_KEY, args.text as string)
        return null
      case hostCommands.readUnsavedCopy:
        return localStorage.getItem(COPY_KEY)
      case hostCommands.dropUnsavedCopy:
        localStorage.removeItem(COPY_KEY)
        return null
      case hostCommands.checkDataFolder:
        return null
      default:
        throw `unknown command ${cmd}`
    }
  })
  window.__QUILLPANE__ = { desktop: options.desktop ?? true, invoke: shell.invoke as never }
  return shell
}

export function removeFakeShell(): void {
  delete window.__QUILLPANE__
}

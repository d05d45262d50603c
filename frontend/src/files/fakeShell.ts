// A stand-in for the desktop shell's page global: dialogs answer from a queue, and the file system
// admits only paths that a dialog gave out or the host handed over, as the real service does.
import { vi } from 'vitest'

export interface FakeShell {
  // A file's text (held as UTF-8) or its bytes.
  files: Map<string, string | Uint8Array>
  dialogAnswers: Array<string | null>
  calls: Array<{ cmd: string; args: Record<string, unknown> }>
  invoke: ReturnType<typeof vi.fn>
  // What the host does when a launch hands files over: admits them, and the page then gets their paths.
  handOver(...paths: string[]): void
}

export function installFakeShell(options: { desktop?: boolean } = {}): FakeShell {
  const admitted = new Set<string>()
  const shell: FakeShell = {
    files: new Map(),
    dialogAnswers: [],
    calls: [],
    invoke: vi.fn(),
    handOver: (...paths) => paths.forEach((path) => admitted.add(path)),
  }
  const guard = (path: string) => {
    if (!admitted.has(path)) throw `forbidden path: ${path}`
  }
  shell.invoke.mockImplementation(async (cmd: string, args: Record<string, unknown> = {}) => {
    shell.calls.push({ cmd, args })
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

// The page's side of the desktop shell. The shell injects `window.__QUILLPANE__` into the app's top frame only;
// in a plain browser it is absent and every desktop feature stays inert.

export interface ShellGlobal {
  // True in the real desktop shell; the shell's own desktop test.
  readonly desktop: boolean
  // Resolves with the host's JSON reply, rejects with the host's error sentence (a string).
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
}

declare global {
  interface Window {
    __QUILLPANE__?: ShellGlobal
  }
}

export function shellGlobal(): ShellGlobal | undefined {
  return typeof window === 'undefined' ? undefined : window.__QUILLPANE__
}

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const shell = shellGlobal()
  if (!shell) return Promise.reject('The desktop shell is not available.')
  return shell.invoke(cmd, args) as Promise<T>
}

// What the program last read from or wrote to a file: enough to tell whether another program has changed it
// since, and what writing over it would lose. Kept for this page, and with an open file's unsaved copy, so that
// a Save after a restart still notices a change made meanwhile.

export interface KnownFile {
  size: number
  sha256: string
  // What of the file the editors do not hold, in words, and the encoding in which some of it did not decode.
  leftOut: string[]
  undecodable: string | null
}

const known = new Map<string, KnownFile>()

async function sha256(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>))
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('')
}

export async function knownAs(bytes: Uint8Array, leftOut: string[], undecodable: string | null): Promise<KnownFile> {
  return { size: bytes.length, sha256: await sha256(bytes), leftOut, undecodable }
}

export const knownFile = (path: string): KnownFile | undefined => known.get(path)

// Noted once the editors take what was read (an open the user calls off leaves the file known as it was), once
// it is written, and as the unsaved copy brings it back after a restart.
export function noteKnownFile(path: string, file: KnownFile): void {
  known.set(path, file)
}

export async function changedSince(bytes: Uint8Array, file: KnownFile): Promise<boolean> {
  return bytes.length !== file.size || (await sha256(bytes)) !== file.sha256
}

// A record read back from storage, or null when it is not one.
export function readKnownFile(value: unknown): KnownFile | null {
  if (typeof value !== 'object' || value === null) return null
  const { size, sha256, leftOut, undecodable } = value as Record<string, unknown>
  if (typeof size !== 'number' || typeof sha256 !== 'string') return null
  if (!Array.isArray(leftOut) || !leftOut.every((words) => typeof words === 'string')) return null
  if (undecodable !== null && typeof undecodable !== 'string') return null
  return { size, sha256, leftOut: leftOut as string[], undecodable }
}

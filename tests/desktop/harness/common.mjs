// What every part of the desktop harness uses: tools run as promises, and bounded waits.
import { execFile } from 'node:child_process'
import { promisify } from 'node:util'

// execFile as a promise of { stdout, stderr }, for every test that runs a tool.
export const run = promisify(execFile)
export const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

// Polls fn until it returns a truthy value; throws with `what` after timeoutMs.
export async function waitFor(fn, { timeoutMs = 30000, intervalMs = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs
  let last
  while (Date.now() < end) {
    try {
      const value = await fn()
      if (value) return value
    } catch (e) {
      last = e
    }
    await sleep(intervalMs)
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`)
}

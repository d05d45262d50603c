import { installEdition, type Edition } from '../edition'
import { browserEdition } from './browser'
import { pickEdition } from './pick'

// For the unit tests, which put in and take away a stand-in for the shell's global object from one case to the
// next: the edition is picked afresh for each global, and kept while it stays, as a page keeps the one it booted.
const editions = new WeakMap<object, Edition>()
let browser: Edition | null = null

function current(): Edition {
  const shell = window.__QUILLPANE__
  if (!shell) return (browser ??= browserEdition())
  let found = editions.get(shell)
  if (!found) editions.set(shell, (found = pickEdition()))
  return found
}

installEdition(new Proxy({} as Edition, { get: (_, key) => current()[key as keyof Edition] }))

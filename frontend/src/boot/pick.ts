import type { Edition } from '../edition'
import { isDesktopShell } from '../files/desktop'
import { browserEdition } from './browser'
import { desktopEdition } from './desktop'

// The one place that asks which edition this page is.
export function pickEdition(): Edition {
  return isDesktopShell() ? desktopEdition() : browserEdition()
}

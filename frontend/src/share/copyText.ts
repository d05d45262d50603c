import { edition } from '../edition'

async function copyThroughShell(text: string): Promise<boolean> {
  try {
    const clipboard = await import('../host/clipboard')
    await clipboard.writeText(text)
    return true
  } catch {
    return false
  }
}

// The engine's write, started at once, so that it is part of the user's click as the engine counts it, and handed
// its text when `text` settles: null gives it none, and it then writes nothing.
function heldClipboardWrite(text: Promise<string | null>): Promise<boolean> {
  try {
    if (!navigator.clipboard?.write || typeof ClipboardItem !== 'function') return Promise.resolve(false)
    const data = text.then((value) => {
      if (value === null) throw new Error('nothing to write')
      return new Blob([value], { type: 'text/plain' })
    })
    return navigator.clipboard.write([new ClipboardItem({ 'text/plain': data })]).then(() => true, () => false)
  } catch {
    return Promise.resolve(false)
  }
}

async function copyThroughClipboardApi(text: string): Promise<boolean> {
  try {
    if (!navigator.clipboard) return false
    await navigator.clipboard.writeText(text)
    return true
  } catch {
    return false
  }
}

function copyThroughTextArea(text: string): boolean {
  let area: HTMLTextAreaElement | undefined
  try {
    area = document.createElement('textarea')
    area.value = text
    area.style.position = 'fixed'
    area.style.left = '-9999px'
    document.body.appendChild(area)
    area.focus()
    area.select()
    return document.execCommand('copy')
  } catch {
    return false
  } finally {
    area?.remove()
  }
}

// Never rejects: true when the text reached the clipboard by any of the three ways.
export function copyText(text: string): Promise<boolean> {
  return edition().copyText(text)
}

export async function copyInBrowser(text: string): Promise<boolean> {
  if (await copyThroughClipboardApi(text)) return true
  return copyThroughTextArea(text)
}

// The shell answers after the click's activation has run out, and the engine would then refuse a write. So the
// engine's write is started within the click, beside the shell's call, and gets the text only once the shell has
// refused it.
export async function copyInShell(text: string): Promise<boolean> {
  const viaShell = copyThroughShell(text)
  const viaApi = heldClipboardWrite(viaShell.then((copied) => (copied ? null : text)))
  if (await viaShell) return true
  if (await viaApi) return true
  return copyThroughTextArea(text)
}

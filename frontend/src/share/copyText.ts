import { isDesktopShell } from '../files/desktop'

async function copyThroughShell(text: string): Promise<boolean> {
  try {
    const clipboard = await import('../host/clipboard')
    await clipboard.writeText(text)
    return true
  } catch {
    return false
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
export async function copyText(text: string): Promise<boolean> {
  if (isDesktopShell() && (await copyThroughShell(text))) return true
  if (await copyThroughClipboardApi(text)) return true
  return copyThroughTextArea(text)
}

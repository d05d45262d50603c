import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { copyText } from './copyText'

const clipboardApi = vi.fn<(text: string) => Promise<void>>()
const execCommand = vi.fn<(command: string) => boolean>()
const shellInvoke = vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>()

// The engine's clipboard item, whose data may come later, as a promise.
class FakeClipboardItem {
  constructor(readonly items: Record<string, Promise<Blob>>) {}
}
// What the engine does with a written item: it waits for the item's text, then writes it.
const clipboardWrite = vi.fn<(items: FakeClipboardItem[]) => Promise<void>>()
async function writtenText(items: FakeClipboardItem[]): Promise<string> {
  const blob = await items[0].items['text/plain']
  const reader = new FileReader()
  return new Promise((ok) => {
    reader.onload = () => ok(reader.result as string)
    reader.readAsText(blob)
  })
}

beforeEach(() => {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: clipboardApi, write: clipboardWrite }, configurable: true })
  vi.stubGlobal('ClipboardItem', FakeClipboardItem)
  document.execCommand = execCommand as unknown as typeof document.execCommand
})
afterEach(() => {
  vi.resetAllMocks()
  vi.unstubAllGlobals()
  delete window.__QUILLPANE__
})

describe('copyText', () => {
  // [case, in the shell, shell result, Clipboard API result, copy command result, expected, ways tried]
  it.each([
    ['the shell accepts', true, 'ok', 'ok', true, true, ['shell']],
    ['the shell refuses, the Clipboard API accepts', true, 'fail', 'ok', true, true, ['shell', 'api']],
    ['all refuse but the copy command', true, 'fail', 'fail', true, true, ['shell', 'api', 'command']],
    ['all three fail', true, 'fail', 'fail', false, false, ['shell', 'api', 'command']],
    ['a browser skips the shell', false, 'ok', 'ok', true, true, ['api']],
    ['a browser falls back to the copy command', false, 'ok', 'fail', true, true, ['api', 'command']],
  ])('%s', async (_case, inShell, shell, api, command, expected, tried) => {
    const ways: string[] = []
    if (inShell) {
      shellInvoke.mockImplementation(async (cmd) => {
        ways.push('shell')
        expect(cmd).toBe('plugin:clipboard-manager|write_text')
        if (shell === 'fail') throw 'Command plugin:clipboard-manager|write_text not allowed'
      })
      window.__QUILLPANE__ = { desktop: true, invoke: shellInvoke }
    }
    clipboardApi.mockImplementation(async () => {
      ways.push('api')
      if (api === 'fail') throw new DOMException('denied', 'NotAllowedError')
    })
    clipboardWrite.mockImplementation(async (items) => {
      const text = await writtenText(items)
      ways.push('api')
      expect(text).toBe('the text')
      if (api === 'fail') throw new DOMException('denied', 'NotAllowedError')
    })
    execCommand.mockImplementation(() => {
      ways.push('command')
      const area = document.activeElement as HTMLTextAreaElement
      expect(area.value).toBe('the text')
      expect(area.style.left).toBe('-9999px')
      return command
    })
    expect(await copyText('the text')).toBe(expected)
    expect(ways).toEqual(tried)
    expect(document.querySelector('textarea')).toBeNull()
  })

  // In the shell the engine's write must begin within the click: the shell's answer comes after it.
  it.each([
    ['the shell refuses', 'fail', 'the text'],
    ['the shell copies', 'ok', null],
  ])('in the shell starts the engine\u2019s write at once, which gets the text only when %s', async (_case, shell, written) => {
    let refuse: (answer: string) => void = () => undefined
    shellInvoke.mockImplementation(() => new Promise((ok, fail) => (refuse = (answer) => (answer === 'ok' ? ok(null) : fail(answer)))))
    window.__QUILLPANE__ = { desktop: true, invoke: shellInvoke }
    let handed: string | null = null
    clipboardWrite.mockImplementation(async (items) => {
      handed = await writtenText(items)
    })
    const copied = copyText('the text')
    expect(clipboardWrite).toHaveBeenCalledTimes(1)
    await vi.waitFor(() => expect(shellInvoke).toHaveBeenCalled())
    expect(handed).toBeNull()
    refuse(shell === 'ok' ? 'ok' : 'Command plugin:clipboard-manager|write_text not allowed by ACL')
    expect(await copied).toBe(true)
    expect(handed).toBe(written)
    expect(clipboardApi).not.toHaveBeenCalled()
  })

  it('gives false when the copy command throws', async () => {
    clipboardApi.mockRejectedValue(new Error('no'))
    execCommand.mockImplementation(() => {
      throw new Error('unsupported')
    })
    expect(await copyText('x')).toBe(false)
    expect(document.querySelector('textarea')).toBeNull()
  })
})

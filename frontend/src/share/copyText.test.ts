import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { copyText } from './copyText'

const clipboardApi = vi.fn<(text: string) => Promise<void>>()
const execCommand = vi.fn<(command: string) => boolean>()
const shellInvoke = vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>()

beforeEach(() => {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText: clipboardApi }, configurable: true })
  document.execCommand = execCommand as unknown as typeof document.execCommand
})
afterEach(() => {
  vi.resetAllMocks()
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

  it('gives false when the copy command throws', async () => {
    clipboardApi.mockRejectedValue(new Error('no'))
    execCommand.mockImplementation(() => {
      throw new Error('unsupported')
    })
    expect(await copyText('x')).toBe(false)
    expect(document.querySelector('textarea')).toBeNull()
  })
})

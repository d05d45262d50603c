import { afterEach, describe, expect, it, vi } from 'vitest'
import { isMacPlatform, macifyShortcut, modifierLabel, shortcutComboLabel } from './shortcuts'

function onPlatform(platform: string | undefined, userAgent: string | undefined) {
  vi.stubGlobal('navigator', { platform, userAgent })
}

afterEach(() => vi.unstubAllGlobals())

describe('platform detection', () => {
  it.each([
    ['Linux x86_64', 'Mozilla/5.0 (X11; Linux x86_64)', false],
    ['Win32', 'Mozilla/5.0 (Windows NT 10.0)', false],
    ['MacIntel', '', true],
    ['macintel', '', true],
    ['iPhone', '', true],
    ['IPAD', '', true],
    ['iPod touch', '', true],
    ['', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', true],
    ['', 'mozilla/5.0 (macintosh; intel mac os x 14_0)', true],
    [undefined, undefined, false],
  ])('platform %j with agent %j is Mac: %s', (platform, agent, mac) => {
    onPlatform(platform, agent)
    expect(isMacPlatform()).toBe(mac)
    expect(modifierLabel()).toBe(mac ? '\u2318' : 'Ctrl')
  })

  it('takes the non-Apple branch without a navigator', () => {
    vi.stubGlobal('navigator', undefined)
    expect(isMacPlatform()).toBe(false)
    expect(shortcutComboLabel('Enter')).toBe('Ctrl + Enter')
    expect(macifyShortcut('Ctrl+S')).toBe('Ctrl+S')
  })
})

describe('labels', () => {
  it('leaves texts alone outside Apple platforms', () => {
    onPlatform('Linux x86_64', 'X11')
    expect(shortcutComboLabel('Enter')).toBe('Ctrl + Enter')
    expect(shortcutComboLabel('F', { shift: true })).toBe('Ctrl + Shift + F')
    expect(macifyShortcut('Ctrl + Shift + F')).toBe('Ctrl + Shift + F')
  })

  it('replaces only the whole word Ctrl, as written, on a Mac', () => {
    onPlatform('MacIntel', '')
    expect(macifyShortcut('Ctrl + Shift + F')).toBe('\u2318 + Shift + F')
    expect(macifyShortcut('Ctrl+1 / Ctrl+2')).toBe('\u2318+1 / \u2318+2')
    expect(macifyShortcut('ctrl+S CtrlKey XCtrl')).toBe('ctrl+S CtrlKey XCtrl')
    expect(shortcutComboLabel('Enter')).toBe('\u2318 + Enter')
  })
})

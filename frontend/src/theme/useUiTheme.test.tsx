import { act, cleanup, renderHook } from '@testing-library/react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useAppStore } from '../store'
import { useUiTheme } from './useUiTheme'

// A controllable system colour scheme.
let systemDark = true
const listeners = new Set<() => void>()
beforeEach(() => {
  systemDark = true
  listeners.clear()
  vi.stubGlobal('matchMedia', (query: string) => ({
    get matches() {
      return query === '(prefers-color-scheme: dark)' && systemDark
    },
    addEventListener: (_: string, f: () => void) => listeners.add(f),
    removeEventListener: (_: string, f: () => void) => listeners.delete(f),
  }))
  localStorage.clear()
})
afterEach(() => {
  cleanup()
  vi.unstubAllGlobals()
})

const attribute = () => document.documentElement.getAttribute('data-ui-theme')
const switchSystem = (dark: boolean) => act(() => {
  systemDark = dark
  listeners.forEach((f) => f())
})

describe('useUiTheme', () => {
  it('follows the editor theme without the flag and never listens to the system', () => {
    useAppStore.setState({ editorTheme: 'hc-black', uiFollowSystem: false })
    renderHook(() => useUiTheme())
    expect(attribute()).toBe('hc')
    act(() => useAppStore.getState().setEditorTheme('vs-light'))
    expect(attribute()).toBe('light')
    expect(listeners.size).toBe(0)
  })

  it('with the flag follows the system scheme, also after an editor theme change, and cleans up', () => {
    useAppStore.setState({ editorTheme: 'hc-black', uiFollowSystem: true })
    const { unmount } = renderHook(() => useUiTheme())
    expect(attribute()).toBe('dark')
    switchSystem(false)
    expect(attribute()).toBe('light')
    act(() => useAppStore.getState().setEditorTheme('vs-dark'))
    expect(attribute()).toBe('light')
    expect(listeners.size).toBe(1)
    unmount()
    expect(listeners.size).toBe(0)
  })
})

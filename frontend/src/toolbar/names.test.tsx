// What a screen reader calls the workspace's controls: the symbol buttons by their tips, distinct controls by
// distinct names, and the console a log.
import { cleanup, render, screen } from '@testing-library/react'
import { afterEach, beforeEach, expect, it, vi } from 'vitest'
import { PaneHeader } from '../layout/PaneHeader'
import { ConsolePanel } from '../preview/ConsolePanel'
import { PreviewToolbar } from '../preview/PreviewToolbar'
import { useAppStore } from '../store'
import { uiTips } from '../ui'
import { Toolbar } from './Toolbar'

vi.setConfig({ testTimeout: 30_000 })
const initial = useAppStore.getState()
beforeEach(() => useAppStore.setState(initial, true))
afterEach(cleanup)

it('names every button as its label or its tip, each once', () => {
  const none = () => {}
  render(
    <>
      <Toolbar />
      <PreviewToolbar viewport={375} onViewportChange={none} consoleOpen onToggleConsole={none} errorCount={0}
        background="white" onCycleBackground={none} sandboxMode="strict" onToggleSandbox={none} />
      <ConsolePanel />
      {(['html', 'css', 'js'] as const).map((pane) => (
        <PaneHeader key={pane} pane={pane} isMaximized={false} onMaximize={none} onActivate={none} />
      ))}
    </>,
  )
  const names = screen.getAllByRole('button').map((b) => b.getAttribute('aria-label') ?? (b.querySelector('.sr-only') ?? b).textContent)
  for (const name of [
    uiTips.pause, uiTips.refresh, 'Format', 'A-', 'A+', uiTips.layout, uiTips.fullscreen,
    'Templates', 'Libs', uiTips.help, 'Full', 'Mobile 375', 'Tablet 768', 'Desktop 1024', 'Sandbox',
    'Preview background: white', 'Console', 'Clear', uiTips.consoleClose,
    `HTML: ${uiTips.paneMaximize}`, `CSS: ${uiTips.paneMaximize}`, `JS: ${uiTips.paneMaximize}`,
  ]) expect(names.filter((n) => n === name), name).toHaveLength(1)
  expect(new Set(names).size).toBe(names.length)
  expect(screen.getByRole('button', { name: 'Mobile 375' }).getAttribute('aria-pressed')).toBe('true')
  expect(screen.getByRole('button', { name: 'Templates' }).getAttribute('aria-haspopup')).toBe('menu')
  expect(screen.getByRole('log', { name: 'Console' })).toBeTruthy()
})

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { StrictMode } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { uiTips } from '../ui'
import { AboutDialog } from './AboutDialog'
import { FEEDBACK_EMAIL, PUBLISHER_URL, VERSION_LABEL } from './constants'
import { buildBugReportMailto } from './links'
import type { UpdateCheckResult } from './updates'

// One pending host call per command invocation, settled by the test.
interface Pending {
  cmd: string
  args?: Record<string, unknown>
  resolve: (value: unknown) => void
  reject: (reason: unknown) => void
}

let calls: Pending[]

beforeEach(() => {
  calls = []
  window.__QUILLPANE__ = {
    desktop: true,
    invoke: (cmd, args) => new Promise((resolve, reject) => calls.push({ cmd, args, resolve, reject })),
  }
})

afterEach(() => {
  cleanup()
  delete window.__QUILLPANE__
  vi.restoreAllMocks()
})

const updateCalls = () => calls.filter((c) => c.cmd === 'check_for_updates' || c.cmd === 'install_update')
const cancelCalls = () => calls.filter((c) => c.cmd.startsWith('cancel_')).map((c) => c.cmd)

function reply(fields: Partial<UpdateCheckResult>): UpdateCheckResult {
  return { available: false, currentVersion: '0.1.0-beta.6', version: null, notes: null, date: null, channel: 'beta', warning: null, ...fields }
}

async function settle(call: Pending, outcome: { value: unknown } | { error: unknown }) {
  await act(async () => {
    if ('value' in outcome) call.resolve(outcome.value)
    else call.reject(outcome.error)
  })
}

function checkButton() {
  return screen.getByRole('button', { name: /Check for Updates|Please wait…/ }) as HTMLButtonElement
}

function installButton() {
  return screen.queryByRole('button', { name: 'Download & Install' }) as HTMLButtonElement | null
}

function stopButton() {
  return screen.queryByRole('button', { name: 'Stop Download' }) as HTMLButtonElement | null
}

function statusLine() {
  return screen.queryByRole('status')?.textContent ?? null
}

function reasonLine() {
  return screen.queryByRole('note')?.textContent ?? null
}

// The state the table of the dialog names: status line, Check button, Download & Install.
function expectState(status: string | null, check: 'idle' | 'busy', install: 'absent' | 'enabled') {
  expect(statusLine()).toBe(status)
  expect(checkButton().textContent).toBe(check === 'busy' ? 'Please wait…' : 'Check for Updates')
  expect(checkButton().disabled).toBe(check === 'busy')
  if (install === 'absent') expect(installButton()).toBeNull()
  else expect(installButton()!.disabled).toBe(false)
}

function renderDialog(autoCheckUpdates?: boolean) {
  const onClose = vi.fn()
  const view = render(<AboutDialog onClose={onClose} autoCheckUpdates={autoCheckUpdates} />)
  return { onClose, ...view }
}

async function reachUpdateAvailable() {
  const view = renderDialog(true)
  await settle(updateCalls()[0], { value: reply({ available: true, version: '0.2.0' }) })
  return view
}

describe('AboutDialog content', () => {
  it('names the product, version, stage, publisher and feedback address', () => {
    renderDialog()
    const dialog = screen.getByRole('dialog')
    expect(screen.getByRole('heading').textContent).toBe('Tovrin Quillpane')
    expect(dialog.textContent).toContain(VERSION_LABEL)
    expect(screen.getByText('Beta')).toBeTruthy()
    expect(screen.getByText('Found a bug or have feedback?')).toBeTruthy()
    expect(screen.getByText(FEEDBACK_EMAIL)).toBeTruthy()
    const credit = screen.getByRole('link', { name: /Built with/ })
    expect(credit.textContent).toBe('Built with ❤️ by Tovrin Studio 🦙')
    expect(credit.getAttribute('href')).toBe(PUBLISHER_URL)
    expect(credit.getAttribute('target')).toBe('_blank')
    expect(credit.getAttribute('rel')).toBe('noopener noreferrer')
    expect(screen.getByRole('img', { name: 'love' })).toBeTruthy()
    expect(screen.getByRole('img', { name: 'llama' })).toBeTruthy()
  })

  it('links the bug report to the composed mail with its tooltip and no handler or target', () => {
    renderDialog()
    const report = screen.getByRole('link', { name: 'Report a Bug' })
    expect(report.getAttribute('href')).toBe(buildBugReportMailto())
    expect(report.getAttribute('target')).toBeNull()
    expect(report.title).toBe(uiTips.aboutBugReport)
  })

  it('gives each button its tooltip', () => {
    renderDialog()
    expect(checkButton().title).toBe(uiTips.aboutCheckUpdates)
    expect(screen.getByRole('button', { name: 'Close' }).title).toBe(uiTips.modalClose)
  })

  it('opens the publisher once, through the shell opener, when the credit is clicked', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    renderDialog()
    const click = new MouseEvent('click', { bubbles: true, cancelable: true })
    await act(async () => {
      screen.getByRole('link', { name: /Built with/ }).dispatchEvent(click)
    })
    expect(click.defaultPrevented).toBe(true)
    await vi.waitFor(() => expect(calls).toHaveLength(1))
    expect(calls.map((c) => [c.cmd, c.args])).toEqual([['plugin:opener|open_url', { url: PUBLISHER_URL }]])
    expect(open).not.toHaveBeenCalled()
  })
})

describe('AboutDialog update states', () => {
  it('opens without a check and without an install button', () => {
    renderDialog()
    expectState(null, 'idle', 'absent')
    expect(updateCalls()).toHaveLength(0)
  })

  it('checks the beta channel at once when opened with the automatic check', () => {
    renderDialog(true)
    expectState('Checking for updates…', 'busy', 'absent')
    expect(updateCalls().map((c) => [c.cmd, c.args])).toEqual([['check_for_updates', { channel: 'beta' }]])
  })

  it.each<[string, { value: unknown } | { error: unknown }, string | null, 'absent' | 'enabled']>([
    ['update available', { value: reply({ available: true, version: '0.2.0' }) }, 'Update available: v0.2.0', 'enabled'],
    ['available without version', { value: reply({ available: true, version: null }) }, "You're on the latest version (0.1.0-beta.6).", 'absent'],
    ['available with empty version', { value: reply({ available: true, version: '' }) }, "You're on the latest version (0.1.0-beta.6).", 'absent'],
    [
      'up to date with a warning',
      { value: reply({ warning: 'Beta lookup failed.' }) },
      "You're on the latest version (0.1.0-beta.6). Beta lookup failed.",
      'absent',
    ],
    ['host failure sentence', { error: 'Update check failed: timed out' }, 'Update check failed.', 'absent'],
    ['page-side Error', { error: new Error('Bridge gone') }, 'Bridge gone', 'absent'],
    ['Error with an empty message', { error: new Error('') }, null, 'absent'],
  ])('a check ending in %s', async (_name, outcome, status, install) => {
    renderDialog(true)
    await settle(updateCalls()[0], outcome)
    expectState(status, 'idle', install)
  })

  it('starts a check from the button in every settled state', async () => {
    renderDialog()
    fireEvent.click(checkButton())
    expectState('Checking for updates…', 'busy', 'absent')
    await settle(updateCalls()[0], { error: 'nope' })
    fireEvent.click(checkButton())
    expect(updateCalls()).toHaveLength(2)
    await settle(updateCalls()[1], { value: reply({}) })
    expectState("You're on the latest version (0.1.0-beta.6).", 'idle', 'absent')
  })

  it('installs from update available and stays installing while the host restarts', async () => {
    await reachUpdateAvailable()
    fireEvent.click(installButton()!)
    expectState('Downloading update…', 'busy', 'absent')
    expect(updateCalls()[1]).toMatchObject({ cmd: 'install_update', args: { channel: 'beta' } })
    // A disabled Check button starts nothing.
    fireEvent.click(checkButton())
    expect(updateCalls()).toHaveLength(2)
  })

  it.each([
    ['a host sentence', 'No update available.', 'Update install failed.'],
    ['a page-side Error', new Error('Lost the shell'), 'Lost the shell'],
  ])('a failed install with %s drops the install button until a new check offers it', async (_name, error, status) => {
    await reachUpdateAvailable()
    fireEvent.click(installButton()!)
    await settle(updateCalls()[1], { error })
    expectState(status, 'idle', 'absent')
    fireEvent.click(checkButton())
    await settle(updateCalls()[2], { value: reply({ available: true, version: '0.2.0' }) })
    expectState('Update available: v0.2.0', 'idle', 'enabled')
  })
})

describe('AboutDialog install failures', () => {
  const reason =
    'the system package install failed (dpkg exit status 1): installed tovrin-quillpane package post-installation ' +
    'script subprocess returned error exit status 1; dpkg now holds tovrin-quillpane 0.2.0 half-configured (its ' +
    'files are in place, but its set-up did not finish), so this program goes on running 0.1.0-beta.6 and does ' +
    'not restart into it'
  it.each([
    ['the reason the install failed, and what the system holds now', `Update install failed: ${reason}`,
      `T${reason.slice(1)}.`],
    ['a reason that ends its own sentence', 'Update install failed: another update is already being installed.',
      'Another update is already being installed.'],
    ['a host sentence of another kind', 'Update check failed: timed out', null],
    ['a host sentence without a reason', 'No update available.', null],
  ])('%s shows under the fixed text until the next status', async (_name, error, shown) => {
    await reachUpdateAvailable()
    fireEvent.click(installButton()!)
    await settle(updateCalls()[1], { error })
    expectState('Update install failed.', 'idle', 'absent')
    expect(reasonLine()).toBe(shown)
    fireEvent.click(checkButton())
    expect(reasonLine()).toBeNull()
  })
})

describe('AboutDialog stopping', () => {
  it('offers Stop Download while installing; the host ends the install and the dialog says so', async () => {
    await reachUpdateAvailable()
    expect(stopButton()).toBeNull()
    fireEvent.click(installButton()!)
    expect(stopButton()!.disabled).toBe(false)
    expect(stopButton()!.title).toBe(uiTips.aboutStopDownload)
    fireEvent.click(stopButton()!)
    expect(cancelCalls()).toEqual(['cancel_update_install'])
    expect(stopButton()!.disabled).toBe(true)
    fireEvent.click(stopButton()!)
    expect(cancelCalls()).toHaveLength(1)
    await settle(updateCalls()[1], { error: 'Update install failed: the download was stopped' })
    expectState('Update install failed.', 'idle', 'absent')
    expect(reasonLine()).toBe('The download was stopped.')
    expect(stopButton()).toBeNull()
  })

  it.each([
    ['the Close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['the Escape key', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['the backdrop', () => fireEvent.click(screen.getByTestId('about-backdrop'))],
  ])('%s ends the running check, and only a running one', (_name, close) => {
    const { unmount } = renderDialog(true)
    close()
    expect(cancelCalls()).toEqual(['cancel_update_check'])
    unmount()
    calls = []
    renderDialog()
    close()
    expect(cancelCalls()).toEqual([])
  })

  it('leaves an install running when it closes', async () => {
    const { onClose } = await reachUpdateAvailable()
    fireEvent.click(installButton()!)
    fireEvent.click(screen.getByRole('button', { name: 'Close' }))
    expect(onClose).toHaveBeenCalledOnce()
    expect(cancelCalls()).toEqual([])
  })

  it('shows only the latest check: the host ends the one before it', async () => {
    const { onClose, rerender } = renderDialog(true)
    rerender(<AboutDialog onClose={onClose} autoCheckUpdates={false} />)
    rerender(<AboutDialog onClose={onClose} autoCheckUpdates />)
    await settle(updateCalls()[0], { error: 'Update check failed: the check was stopped' })
    expectState('Checking for updates…', 'busy', 'absent')
    await settle(updateCalls()[1], { value: reply({ available: true, version: '0.2.0' }) })
    expectState('Update available: v0.2.0', 'idle', 'enabled')
    fireEvent.click(screen.getByRole('button', { name: 'Close' }))
    expect(cancelCalls()).toEqual([])
  })
})

describe('AboutDialog automatic check', () => {
  it('checks when the prop turns true while open, and not again while it stays true', async () => {
    const { onClose, rerender } = renderDialog(false)
    expect(updateCalls()).toHaveLength(0)
    rerender(<AboutDialog onClose={onClose} autoCheckUpdates />)
    expect(updateCalls()).toHaveLength(1)
    rerender(<AboutDialog onClose={onClose} autoCheckUpdates />)
    expect(updateCalls()).toHaveLength(1)
    await settle(updateCalls()[0], { value: reply({}) })
    rerender(<AboutDialog onClose={onClose} autoCheckUpdates={false} />)
    rerender(<AboutDialog onClose={onClose} autoCheckUpdates />)
    expect(updateCalls()).toHaveLength(2)
  })

  it('is not refused while an install runs, and the last written status wins', async () => {
    const { onClose, rerender } = renderDialog(true)
    await settle(updateCalls()[0], { value: reply({ available: true, version: '0.2.0' }) })
    fireEvent.click(installButton()!)
    rerender(<AboutDialog onClose={onClose} autoCheckUpdates={false} />)
    rerender(<AboutDialog onClose={onClose} autoCheckUpdates />)
    expectState('Checking for updates…', 'busy', 'absent')
    await settle(updateCalls()[2], { value: reply({ available: true, version: '0.2.0' }) })
    expectState('Update available: v0.2.0', 'idle', 'enabled')
  })

  it('checks once under the development double mount', () => {
    render(
      <StrictMode>
        <AboutDialog onClose={vi.fn()} autoCheckUpdates />
      </StrictMode>,
    )
    expect(updateCalls()).toHaveLength(1)
    expectState('Checking for updates…', 'busy', 'absent')
  })
})

describe('AboutDialog closing', () => {
  it.each([
    ['the Close button', () => fireEvent.click(screen.getByRole('button', { name: 'Close' }))],
    ['the Escape key', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['the backdrop', () => fireEvent.click(screen.getByTestId('about-backdrop'))],
  ])('%s closes even while installing', async (_name, close) => {
    const { onClose } = await reachUpdateAvailable()
    fireEvent.click(installButton()!)
    close()
    expect(onClose).toHaveBeenCalledOnce()
  })

  it('ignores clicks inside the panel and other keys', () => {
    const { onClose } = renderDialog()
    fireEvent.click(screen.getByRole('dialog'))
    fireEvent.click(screen.getByRole('heading'))
    fireEvent.keyDown(window, { key: 'Enter' })
    expect(onClose).not.toHaveBeenCalled()
  })

  it('leaves the Escape key to other listeners and removes its own on unmount', () => {
    const { onClose, unmount } = renderDialog()
    const other = vi.fn()
    window.addEventListener('keydown', other)
    fireEvent.keyDown(window, { key: 'Escape' })
    unmount()
    fireEvent.keyDown(window, { key: 'Escape' })
    window.removeEventListener('keydown', other)
    expect(onClose).toHaveBeenCalledOnce()
    expect(other).toHaveBeenCalledTimes(2)
  })

  it('drops a result that arrives after closing', async () => {
    const errors = vi.spyOn(console, 'error')
    const { unmount } = renderDialog(true)
    unmount()
    await settle(updateCalls()[0], { value: reply({ available: true, version: '0.2.0' }) })
    expect(errors).not.toHaveBeenCalled()
  })
})

describe('AboutDialog outside the desktop shell', () => {
  beforeEach(() => {
    delete window.__QUILLPANE__
  })

  it('opens the publisher in a new tab without an opener', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    renderDialog()
    fireEvent.click(screen.getByRole('link', { name: /Built with/ }))
    expect(open).toHaveBeenCalledExactlyOnceWith(PUBLISHER_URL, '_blank', 'noopener,noreferrer')
  })

  it('reports a check without a host as a failed check', async () => {
    renderDialog()
    await act(async () => {
      fireEvent.click(checkButton())
    })
    expectState('Update check failed.', 'idle', 'absent')
  })
})

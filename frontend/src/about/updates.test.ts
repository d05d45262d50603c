import { afterEach, describe, expect, it, vi } from 'vitest'
import { APP_VERSION, FEEDBACK_EMAIL, PRODUCT_TITLE, VERSION_LABEL } from './constants'
import { buildBugReportMailto, openExternalUrl } from './links'
import {
  describeUpdateResult,
  invokeCancelUpdateCheck,
  invokeCancelUpdateInstall,
  invokeCheckForUpdates,
  invokeInstallUpdate,
  type UpdateCheckResult,
} from './updates'

function result(fields: Partial<UpdateCheckResult>): UpdateCheckResult {
  return {
    available: false,
    currentVersion: '0.1.0-beta.6',
    version: null,
    notes: null,
    date: null,
    channel: 'beta',
    warning: null,
    ...fields,
  }
}

function installShell(invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>) {
  const spy = vi.fn(invoke)
  window.__QUILLPANE__ = { desktop: true, invoke: spy }
  return spy
}

afterEach(() => {
  delete window.__QUILLPANE__
  vi.restoreAllMocks()
})

describe('describeUpdateResult', () => {
  const latest = "You're on the latest version (0.1.0-beta.6)."
  it.each<[string, Partial<UpdateCheckResult>, string]>([
    ['a newer release', { available: true, version: '0.2.0' }, 'Update available: v0.2.0'],
    ['a newer prerelease', { available: true, version: '0.1.0-beta.7' }, 'Update available: v0.1.0-beta.7'],
    ['an offer whose warning is not shown', { available: true, version: '0.2.0', warning: 'Feed down.' }, 'Update available: v0.2.0'],
    ['available without a version', { available: true, version: null }, latest],
    ['available with an empty version', { available: true, version: '' }, latest],
    ['a version without available', { available: false, version: '0.2.0' }, latest],
    ['no update', {}, latest],
    ['no update with a warning', { warning: 'Could not read the release feed.' }, `${latest} Could not read the release feed.`],
    ['no update with an empty warning', { warning: '' }, latest],
    ['the host version, not the page one', { currentVersion: '9.9.9' }, "You're on the latest version (9.9.9)."],
  ])('%s', (_name, fields, text) => {
    expect(describeUpdateResult(result(fields))).toBe(text)
  })
})

describe('release constants', () => {
  it('show the package version with its release stage', () => {
    expect(APP_VERSION).toBe('0.1.0-beta.6')
    expect(VERSION_LABEL).toBe('0.1.0-beta.6 · Beta')
  })
})

describe('buildBugReportMailto', () => {
  it('composes the subject and the eighteen-line body', () => {
    const link = buildBugReportMailto()
    const match = /^mailto:([^?]+)\?subject=([^&]*)&body=([^&]*)$/.exec(link)
    expect(match).not.toBeNull()
    const [, address, subject, body] = match!
    expect(address).toBe(FEEDBACK_EMAIL)
    expect(subject).toBe('Tovrin%20Quillpane%20Bug%20Report%20(v0.1.0-beta.6)')
    expect(decodeURIComponent(body).split('\n')).toEqual([
      'Describe the bug:',
      '',
      '',
      'Steps to reproduce:',
      '1.',
      '2.',
      '3.',
      '',
      'Expected behavior:',
      '',
      '',
      'Actual behavior:',
      '',
      '',
      '---',
      `App: ${PRODUCT_TITLE} v${APP_VERSION}`,
      `URL: ${window.location.href}`,
      `Platform: ${navigator.userAgent}`,
    ])
  })

  it('writes line feeds as %0A, never carriage returns, and none after the last line', () => {
    const body = buildBugReportMailto().split('&body=')[1]
    expect(body).not.toMatch(/%0D/i)
    expect(body.startsWith('Describe%20the%20bug%3A%0A%0A%0ASteps%20to%20reproduce%3A%0A1.%0A2.%0A3.%0A%0A')).toBe(true)
    expect(body.endsWith(encodeURIComponent(navigator.userAgent))).toBe(true)
    expect(body).not.toMatch(/[ \n\r]/)
  })

  it('encodes the page address and user agent so they cannot add fields to the link', () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Agent & co?subject=x #1')
    const link = buildBugReportMailto()
    expect(link.split('&')).toHaveLength(2)
    expect(link.split('?')).toHaveLength(2)
    expect(link).toContain('Platform%3A%20Agent%20%26%20co%3Fsubject%3Dx%20%231')
  })
})

describe('openExternalUrl', () => {
  it('asks the shell opener in the desktop shell and not the page', async () => {
    const invoke = installShell(async () => null)
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    await openExternalUrl('https://example.test/')
    expect(invoke).toHaveBeenCalledExactlyOnceWith('plugin:opener|open_url', { url: 'https://example.test/' })
    expect(open).not.toHaveBeenCalled()
  })

  it('passes the opener refusal on', async () => {
    installShell(async () => {
      throw 'Not allowed to open url.'
    })
    await expect(openExternalUrl('ftp://example.test/')).rejects.toBe('Not allowed to open url.')
  })

  it('opens a new tab without opener in a plain browser', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null)
    await openExternalUrl('https://example.test/')
    expect(open).toHaveBeenCalledExactlyOnceWith('https://example.test/', '_blank', 'noopener,noreferrer')
  })
})

describe('update calls', () => {
  it('check on the beta channel by default and pass the reply on unchanged', async () => {
    const reply = result({ available: true, version: '0.1.0-beta.7' })
    const invoke = installShell(async () => reply)
    await expect(invokeCheckForUpdates()).resolves.toBe(reply)
    expect(invoke).toHaveBeenCalledExactlyOnceWith('check_for_updates', { channel: 'beta' })
  })

  it.each([
    ['check', () => invokeCheckForUpdates('beta')],
    ['install', () => invokeInstallUpdate('beta')],
  ])('%s rejects with the host sentence itself', async (_name, call) => {
    installShell(async () => {
      throw 'No update available.'
    })
    await expect(call()).rejects.toBe('No update available.')
  })

  it('install sends the channel and resolves with nothing', async () => {
    const invoke = installShell(async () => null)
    await expect(invokeInstallUpdate()).resolves.toBeUndefined()
    expect(invoke).toHaveBeenCalledExactlyOnceWith('install_update', { channel: 'beta' })
  })

  it.each([
    ['check', invokeCancelUpdateCheck, 'cancel_update_check'],
    ['install', invokeCancelUpdateInstall, 'cancel_update_install'],
  ])('ending the %s calls its host command without arguments', async (_name, call, cmd) => {
    const invoke = installShell(async () => null)
    await expect(call()).resolves.toBeUndefined()
    expect(invoke).toHaveBeenCalledExactlyOnceWith(cmd, {})
  })
})

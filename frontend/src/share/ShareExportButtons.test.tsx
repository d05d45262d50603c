import { act, cleanup, fireEvent, render, screen } from '@testing-library/react'
import { createRef } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'

// Rendering and module loads can take seconds on a busy machine; these tests assert no timing.
vi.setConfig({ testTimeout: 60_000 })

const copy = vi.hoisted(() => ({ result: true, links: [] as string[] }))
const zip = vi.hoisted(() => ({ outcome: true as boolean | 'fail', calls: [] as unknown[][] }))
vi.mock('./copyText', () => ({
  copyText: async (text: string) => {
    copy.links.push(text)
    return copy.result
  },
}))
vi.mock('../files/exportArchive', () => ({
  exportProjectZip: async (...args: unknown[]) => {
    zip.calls.push(args)
    if (zip.outcome === 'fail') throw 'forbidden path: /x.zip'
    return zip.outcome
  },
}))

const { useAppStore } = await import('../store')
const { ExportButton, ShareButton } = await import('./ShareExportButtons')
const { decodeShareState } = await import('./shareLink')

const settle = () => act(async () => { for (let i = 0; i < 5; i++) await Promise.resolve() })

beforeEach(() => {
  vi.useFakeTimers()
  copy.result = true
  copy.links = []
  zip.outcome = true
  zip.calls = []
})
afterEach(() => {
  cleanup()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('Share', () => {
  it('copies a link to the current project and shows a green bubble for 2500 ms below the Libs button', async () => {
    const libs = createRef<HTMLButtonElement>()
    render(<><button ref={libs}>Libs</button><ShareButton libsButtonRef={libs} /></>)
    vi.spyOn(libs.current!, 'getBoundingClientRect').mockReturnValue({ bottom: 40 } as DOMRect)
    useAppStore.setState({ htmlCode: '<p>now</p>' })
    fireEvent.click(screen.getByText('Share'))
    await settle()
    const bubble = screen.getByText('Link copied!')
    expect(bubble.className).toContain('bg-emerald-600')
    expect([bubble.style.top, bubble.style.right]).toEqual(['46px', '16px'])
    expect(decodeShareState(copy.links[0].split('#')[1])).toMatchObject({ html: '<p>now</p>' })
    act(() => vi.advanceTimersByTime(2499))
    expect(screen.queryByText('Link copied!')).not.toBeNull()
    act(() => vi.advanceTimersByTime(1))
    expect(screen.queryByText('Link copied!')).toBeNull()
  })

  it('shows a red bubble when nothing could copy, at 54 px without a Libs button', async () => {
    copy.result = false
    render(<ShareButton />)
    fireEvent.click(screen.getByText('Share'))
    await settle()
    const bubble = screen.getByText('Could not copy link')
    expect(bubble.className).toContain('bg-red-600')
    expect(bubble.style.top).toBe('54px')
  })

  it('lets the first click\u2019s timer clear the second click\u2019s message early', async () => {
    render(<ShareButton />)
    fireEvent.click(screen.getByText('Share'))
    await settle()
    act(() => vi.advanceTimersByTime(1000))
    fireEvent.click(screen.getByText('Share'))
    await settle()
    act(() => vi.advanceTimersByTime(1500))
    expect(screen.queryByText('Link copied!')).toBeNull()
  })
})

describe('Export', () => {
  it('exports the current texts and libraries and shows "ZIP exported!" for 2000 ms', async () => {
    useAppStore.setState({ htmlCode: 'h', cssCode: 'c', jsCode: 'j', activeLibraries: [] })
    render(<ExportButton />)
    expect(screen.getByText('Export').getAttribute('title')).toBe(
      'Save your project as a ZIP with index.html, style.css, and script.js ready to deploy. (Ctrl+Shift+E)',
    )
    fireEvent.click(screen.getByText('Export'))
    await settle()
    expect(zip.calls).toEqual([['h', 'c', 'j', []]])
    expect(screen.getByText('ZIP exported!')).toBeTruthy()
    act(() => vi.advanceTimersByTime(2000))
    expect(screen.queryByText('ZIP exported!')).toBeNull()
  })

  it.each([
    ['a failed export', 'fail' as const],
    ['a cancelled save dialog', false],
  ])('%s shows no message', async (_case, outcome) => {
    zip.outcome = outcome
    render(<ExportButton />)
    fireEvent.click(screen.getByText('Export'))
    await settle()
    expect(screen.queryByText('ZIP exported!')).toBeNull()
  })

  it('reads "Ctrl" on an Apple platform too, like the other toolbar shortcuts', () => {
    vi.stubGlobal('navigator', { ...navigator, platform: 'MacIntel', userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)' })
    render(<ExportButton />)
    const wrapper = screen.getByText('Export').parentElement!
    expect(screen.getByText('Export').title).toMatch(/ \(Ctrl\+Shift\+E\)$/)
    fireEvent.pointerEnter(wrapper, { pointerType: 'mouse' })
    expect(screen.getByRole('tooltip').lastChild!.textContent).toBe('Ctrl+Shift+E')
  })
})

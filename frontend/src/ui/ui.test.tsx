import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react'
import { useRef, useState } from 'react'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useDebouncedCallback, useDebouncedValue } from './debounce'
import { PaneErrorBoundary } from './PaneErrorBoundary'
import { Modal } from './Modal'
import { PopoverMenu } from './PopoverMenu'
import { Tooltip, TipButton, titleWithShortcut } from './Tooltip'
import { uiTips } from './uiTips'

afterEach(cleanup)

describe('titleWithShortcut', () => {
  it.each([
    [undefined, 'Tip'],
    ['', 'Tip'],
    ['Escape', 'Tip (Escape)'],
    ['Ctrl+Enter', 'Tip (Ctrl+Enter)'],
  ])('shortcut %j gives %j', (shortcut, title) => {
    expect(titleWithShortcut('Tip', shortcut)).toBe(title)
  })
})

describe('TipButton', () => {
  it('passes button properties on and widens the wrapper only for w-full buttons', () => {
    const onClick = vi.fn()
    render(
      <>
        <TipButton tip={uiTips.refresh} shortcut="Ctrl+Enter" onClick={onClick} className="w-full px-2">Go</TipButton>
        <TipButton tip="Other" className="w-fuller" disabled>No</TipButton>
      </>,
    )
    const go = screen.getByText('Go')
    expect(go.getAttribute('type')).toBe('button')
    expect(go.title).toBe(`${uiTips.refresh} (Ctrl+Enter)`)
    expect(go.parentElement!.className.split(' ')).toContain('w-full')
    fireEvent.click(go)
    expect(onClick).toHaveBeenCalledOnce()
    const no = screen.getByText('No') as HTMLButtonElement
    expect(no.disabled).toBe(true)
    expect(no.parentElement!.className.split(' ')).not.toContain('w-full')
  })

  it('uses an explicit title in place of the tip for the native title', () => {
    render(<TipButton tip="Tip" title="Own" shortcut="Escape">x</TipButton>)
    expect(screen.getByText('x').title).toBe('Own (Escape)')
  })
})

describe('Tooltip', () => {
  const bubble = () => screen.queryByRole('tooltip')

  it('shows its bubble in a layer of its own only while a pointer that can hover is over it', () => {
    render(
      <div style={{ overflow: 'auto' }}>
        <TipButton tip={uiTips.refresh} shortcut="Ctrl+Enter">Go</TipButton>
      </div>,
    )
    const wrapper = screen.getByText('Go').parentElement!
    expect(bubble()).toBeNull()
    fireEvent.focus(screen.getByText('Go'))
    expect(bubble()).toBeNull()
    fireEvent.pointerEnter(wrapper, { pointerType: 'touch' })
    expect(bubble()).toBeNull()
    fireEvent.pointerEnter(wrapper, { pointerType: 'mouse' })
    const shown = bubble()!
    expect(shown.parentElement).toBe(document.body)
    expect(shown.getAttribute('data-preview-cover')).toBe('visual')
    expect([...shown.childNodes].map((node) => node.textContent)).toEqual([uiTips.refresh, 'Ctrl+Enter'])
    fireEvent.pointerLeave(wrapper, { pointerType: 'mouse' })
    expect(bubble()).toBeNull()
  })

  describe('placement in a 1024 x 768 window, for a bubble of 120 x 30', () => {
    beforeEach(() => {
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
        const [left, top, width, height] =
          this.getAttribute('role') === 'tooltip' ? [0, 0, 120, 30] : JSON.parse((this.firstElementChild as HTMLElement).dataset.rect!)
        return { left, top, width, height, right: left + width, bottom: top + height, x: left, y: top } as DOMRect
      })
    })
    afterEach(() => vi.restoreAllMocks())

    it.each([
      ['centred 6 px under its trigger', [100, 10, 40, 20], { left: 60, top: 36 }],
      ['kept off the right edge', [990, 10, 30, 20], { left: 896, top: 36 }],
      ['kept off the left edge', [0, 10, 20, 20], { left: 8, top: 36 }],
      ['above a trigger at the window bottom', [300, 740, 40, 20], { left: 260, top: 704 }],
    ])('%s', (_case, rect, place) => {
      render(<Tooltip tip="Tip"><b data-rect={JSON.stringify(rect)}>x</b></Tooltip>)
      fireEvent.pointerEnter(screen.getByText('x').parentElement!, { pointerType: 'mouse' })
      expect(bubble()!.style).toMatchObject({ left: `${place.left}px`, top: `${place.top}px`, visibility: '' })
    })
  })
})

describe('uiTips', () => {
  it('uses em dashes where the texts have dashes', () => {
    for (const key of ['templates', 'share', 'paneHtml', 'paneCss', 'paneJs'] as const) {
      expect(uiTips[key]).toContain('\u2014')
      expect(uiTips[key]).not.toMatch(/ - /)
    }
  })
})

describe('useDebouncedCallback', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('runs once with the last arguments, one delay after the last call', () => {
    const spy = vi.fn()
    const { result } = renderHook(() => useDebouncedCallback(spy, 150))
    for (let i = 1; i <= 10; i++) {
      result.current(i)
      vi.advanceTimersByTime(50)
    }
    expect(spy).not.toHaveBeenCalled()
    vi.advanceTimersByTime(99)
    expect(spy).not.toHaveBeenCalled()
    vi.advanceTimersByTime(1)
    expect(spy).toHaveBeenCalledExactlyOnceWith(10)
  })

  it('runs nothing after an unmount', () => {
    const spy = vi.fn()
    const { result, unmount } = renderHook(() => useDebouncedCallback(spy, 150))
    result.current('x')
    vi.advanceTimersByTime(100)
    unmount()
    vi.advanceTimersByTime(1000)
    expect(spy).not.toHaveBeenCalled()
  })

  it('keeps its identity while the delay stays, and calls the newest callback', () => {
    const first = vi.fn()
    const second = vi.fn()
    const { result, rerender } = renderHook(({ cb, delay }) => useDebouncedCallback(cb, delay), {
      initialProps: { cb: first, delay: 150 },
    })
    const fn = result.current
    fn('a')
    rerender({ cb: second, delay: 150 })
    expect(result.current).toBe(fn)
    vi.advanceTimersByTime(150)
    expect(first).not.toHaveBeenCalled()
    expect(second).toHaveBeenCalledWith('a')
    rerender({ cb: second, delay: 300 })
    expect(result.current).not.toBe(fn)
  })
})

describe('useDebouncedValue', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('starts at the first value and follows only after the input rests', () => {
    const { result, rerender } = renderHook(({ v }) => useDebouncedValue(v, 500), { initialProps: { v: 0 } })
    expect(result.current).toBe(0)
    for (let i = 1; i <= 8; i++) {
      rerender({ v: i })
      act(() => void vi.advanceTimersByTime(100))
      expect(result.current).toBe(0)
    }
    act(() => void vi.advanceTimersByTime(399))
    expect(result.current).toBe(0)
    act(() => void vi.advanceTimersByTime(1))
    expect(result.current).toBe(8)
  })
})

describe('PopoverMenu', () => {
  function Harness({ onClose, anchorRight, align }: { onClose: () => void; anchorRight: number; align?: 'start' | 'end' }) {
    const anchor = useRef<HTMLButtonElement>(null)
    const [under, setUnder] = useState(0)
    return (
      <>
        <button ref={anchor} data-right={anchorRight} onMouseDown={() => setUnder((n) => n + 1)}>
          anchor {under}
        </button>
        <PopoverMenu open onClose={onClose} anchorRef={anchor} width={280} align={align}>
          <span>inside</span>
        </PopoverMenu>
      </>
    )
  }

  beforeEach(() => {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const right = Number(this.dataset.right ?? 0)
      return { left: right - 60, right, top: 10, bottom: 40, width: 60, height: 30, x: right - 60, y: 10 } as DOMRect
    })
  })
  afterEach(() => vi.restoreAllMocks())

  it.each([
    [200, undefined, 8],
    [1000, undefined, 720],
    [200, 'start', 140],
    [1000, 'start', 940],
  ] as const)('under an anchor whose right edge is at %i, aligned %s, sits at left %i', (right, align, left) => {
    render(<Harness onClose={() => {}} anchorRight={right} align={align} />)
    const box = screen.getByText('inside').parentElement!
    expect(box.style.left).toBe(`${left}px`)
    expect(box.style.top).toBe('44px')
    expect(box.style.width).toBe('280px')
    expect(box.parentElement).toBe(document.body)
  })

  it('closes on a mouse-down outside, swallowing it, but not on one inside', () => {
    const onClose = vi.fn()
    render(<Harness onClose={onClose} anchorRight={500} />)
    fireEvent.mouseDown(screen.getByText('inside'))
    expect(onClose).not.toHaveBeenCalled()
    const backdrop = document.body.querySelector('[aria-hidden="true"]')!
    const notPrevented = fireEvent.mouseDown(backdrop)
    expect(notPrevented).toBe(false)
    expect(onClose).toHaveBeenCalledOnce()
    expect(screen.getByText('anchor 0')).toBeTruthy()
  })
})

describe('Modal', () => {
  const renderModal = (onDismiss?: () => void) =>
    render(
      <Modal onDismiss={onDismiss} width="wide" aria-label="Box">
        <button>inside</button>
      </Modal>,
    )

  // Marking the whole frame as one visual cover would hide the live preview behind the dialog.
  it('covers the preview with a tint under the panel, and only the panel as a visual cover', () => {
    renderModal()
    const panel = screen.getByRole('dialog', { name: 'Box' })
    const covers = [...document.querySelectorAll<HTMLElement>('[data-preview-cover]')].map((e) => [e.dataset.previewCover, e === panel])
    expect(covers).toEqual([['tint', false], ['visual', true]])
  })

  it.each([
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' }), 1],
    ['a click on the backdrop', () => fireEvent.click(document.querySelector('[data-preview-cover="tint"]')!), 1],
    ['a click beside the panel', () => fireEvent.click(screen.getByRole('dialog').parentElement!), 1],
    ['a click inside the panel', () => fireEvent.click(screen.getByText('inside')), 0],
    ['another key', () => fireEvent.keyDown(window, { key: 'Enter' }), 0],
  ])('%s dismisses it %i time(s)', (_case, action, times) => {
    const onDismiss = vi.fn()
    renderModal(onDismiss)
    action()
    expect(onDismiss).toHaveBeenCalledTimes(times)
  })
})

describe('PaneErrorBoundary', () => {
  it('shows the fallback for a failing pane only, and Retry renders it afresh', () => {
    let fail = true
    function Flaky() {
      if (fail) throw new Error('boom')
      return <span>html ok</span>
    }
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    render(
      <>
        <PaneErrorBoundary fallbackLabel="HTML"><Flaky /></PaneErrorBoundary>
        <PaneErrorBoundary fallbackLabel="CSS"><span>css ok</span></PaneErrorBoundary>
      </>,
    )
    expect(screen.getByText('HTML failed to load')).toBeTruthy()
    expect(screen.getByText('boom')).toBeTruthy()
    expect(screen.getByText('css ok')).toBeTruthy()
    fireEvent.click(screen.getByText('Retry'))
    expect(screen.getByText('HTML failed to load')).toBeTruthy()
    fail = false
    fireEvent.click(screen.getByText('Retry'))
    expect(screen.getByText('html ok')).toBeTruthy()
    quiet.mockRestore()
  })

  it('falls back to a generic message when the thrown value has none', () => {
    function Bad(): never {
      throw 'plain string'
    }
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => {})
    render(<PaneErrorBoundary fallbackLabel="Preview"><Bad /></PaneErrorBoundary>)
    expect(screen.getByText('An unexpected error occurred')).toBeTruthy()
    quiet.mockRestore()
  })
})

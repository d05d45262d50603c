import { describe, expect, it, vi } from 'vitest'
import { flushPendingEdits, registerPendingEdit } from './pendingEdits'

describe('pending editor publications', () => {
  it('a flush delivers every registered pane once, and an unregistered pane no more', () => {
    const html = vi.fn()
    const css = vi.fn()
    const dropHtml = registerPendingEdit(html)
    const dropCss = registerPendingEdit(css)
    flushPendingEdits()
    expect([html.mock.calls.length, css.mock.calls.length]).toEqual([1, 1])
    dropHtml()
    flushPendingEdits()
    expect([html.mock.calls.length, css.mock.calls.length]).toEqual([1, 2])
    dropCss()
  })
})

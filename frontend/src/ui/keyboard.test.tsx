// The keyboard and screen-reader side of the shared pieces: modal dialogs and menus.
import { cleanup, fireEvent, render, screen } from '@testing-library/react'
import { useRef, useState } from 'react'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { Modal } from './Modal'
import { PopoverMenu } from './PopoverMenu'

afterEach(cleanup)

const tab = (shiftKey = false) => fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey })

describe('Modal', () => {
  function Page() {
    const [open, setOpen] = useState(false)
    const [second, setSecond] = useState(false)
    return (
      <>
        <button onClick={() => setOpen(true)}>opener</button>
        <button>behind</button>
        {open ? (
          <Modal width="wide" aria-label="First">
            <button>one</button>
            <button disabled>off</button>
            <button onClick={() => setOpen(false)}>two</button>
            <button onClick={() => setSecond(true)}>more</button>
            {second ? (
              <Modal width="narrow" layer="prompt" aria-label="Second">
                <button onClick={() => setSecond(false)}>inner</button>
              </Modal>
            ) : null}
          </Modal>
        ) : null}
      </>
    )
  }

  it('takes the focus, cycles Tab inside, makes the rest inert and gives the focus back', () => {
    render(<Page />)
    const opener = screen.getByText('opener')
    opener.focus()
    fireEvent.click(opener)
    const dialog = screen.getByRole('dialog', { name: 'First' })
    expect(dialog.getAttribute('aria-modal')).toBe('true')
    expect(document.activeElement).toBe(screen.getByText('one'))
    tab()
    expect(document.activeElement).toBe(screen.getByText('two'))
    tab()
    expect(document.activeElement).toBe(screen.getByText('more'))
    tab()
    expect(document.activeElement).toBe(screen.getByText('one'))
    tab(true)
    expect(document.activeElement).toBe(screen.getByText('more'))
    // Everything beside the dialog's layer is inert, the page behind included.
    const inert = [...document.body.children].filter((child) => child.hasAttribute('inert'))
    expect(inert).toHaveLength(document.body.children.length - 1)
    expect(opener.closest('[inert]')).not.toBeNull()
    fireEvent.click(screen.getByText('two'))
    expect(screen.queryByRole('dialog')).toBeNull()
    expect(document.querySelector('[inert]')).toBeNull()
    expect(document.activeElement).toBe(opener)
  })

  it('leaves only the newest of two stacked modals live, and the older one again once it goes', () => {
    render(<Page />)
    fireEvent.click(screen.getByText('opener'))
    const more = screen.getByText('more')
    more.focus()
    fireEvent.click(more)
    expect(document.activeElement).toBe(screen.getByText('inner'))
    expect(screen.getByText('one').closest('[inert]')).not.toBeNull()
    expect(screen.getByText('inner').closest('[inert]')).toBeNull()
    tab()
    expect(document.activeElement).toBe(screen.getByText('inner'))
    fireEvent.click(screen.getByText('inner'))
    expect(screen.getByText('one').closest('[inert]')).toBeNull()
    expect(screen.getByText('opener').closest('[inert]')).not.toBeNull()
    expect(document.activeElement).toBe(more)
  })
})

describe('PopoverMenu', () => {
  function Menu({ onChoose = () => {} }: { onChoose?: (item: string) => void }) {
    const [open, setOpen] = useState(false)
    const anchor = useRef<HTMLSpanElement>(null)
    return (
      <>
        <span ref={anchor}>
          <button aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(true)}>
            Menu
          </button>
        </span>
        <button>after</button>
        <PopoverMenu open={open} onClose={() => setOpen(false)} anchorRef={anchor} width={200} label="Things">
          {['Alpha', 'Beta', 'Gamma'].map((item) => (
            <button key={item} role="menuitem" tabIndex={-1} onClick={() => { onChoose(item); setOpen(false) }}>
              {item}
            </button>
          ))}
          <input aria-label="Field" />
        </PopoverMenu>
      </>
    )
  }
  const button = () => screen.getByRole('button', { name: 'Menu' })
  const openMenu = () => {
    button().focus()
    fireEvent.click(button())
  }
  const key = (name: string) => fireEvent.keyDown(document.activeElement!, { key: name })
  const focused = () => document.activeElement?.textContent

  it('opens on its first item, and the arrows, Home and End move round its items', () => {
    render(<Menu />)
    openMenu()
    expect(screen.getByRole('menu', { name: 'Things' })).toBeTruthy()
    expect(button().getAttribute('aria-expanded')).toBe('true')
    expect(focused()).toBe('Alpha')
    const seen = ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp', 'End', 'Home', 'ArrowUp'].map((name) => (key(name), focused()))
    expect(seen).toEqual(['Beta', 'Gamma', 'Alpha', 'Gamma', 'Gamma', 'Alpha', 'Gamma'])
  })

  it.each([
    ['Escape', () => key('Escape')],
    ['Tab', () => key('Tab')],
    ['a choice', () => fireEvent.click(screen.getByText('Beta'))],
  ])('%s closes it with the focus on its button', (_case, action) => {
    render(<Menu />)
    openMenu()
    key('ArrowDown')
    action()
    expect(screen.queryByRole('menu')).toBeNull()
    expect(document.activeElement).toBe(button())
    expect(button().getAttribute('aria-expanded')).toBe('false')
  })

  it('closes when the focus goes elsewhere, and leaves a text field its own keys', () => {
    render(<Menu />)
    openMenu()
    const field = screen.getByRole('textbox', { name: 'Field' })
    field.focus()
    key('ArrowUp')
    key('Escape')
    expect(document.activeElement).toBe(field)
    expect(screen.getByRole('menu')).toBeTruthy()
    fireEvent.focusOut(field, { relatedTarget: screen.getByText('after') })
    screen.getByText('after').focus()
    expect(screen.queryByRole('menu')).toBeNull()
    expect(document.activeElement).toBe(screen.getByText('after'))
  })

  it('runs the item that Enter picks', () => {
    const onChoose = vi.fn()
    render(<Menu onChoose={onChoose} />)
    openMenu()
    key('ArrowDown')
    fireEvent.click(document.activeElement!)
    expect(onChoose).toHaveBeenCalledWith('Beta')
  })
})

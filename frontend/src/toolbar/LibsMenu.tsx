import type { RefObject } from 'react'
import { libraryCatalog, libraryTips } from '../catalog/libraries'
import { useAppStore, type LibraryRecord } from '../store'
import { MenuHeader, PopoverMenu, uiTips } from '../ui'

interface LibsMenuProps {
  open: boolean
  onClose: () => void
  anchorRef: RefObject<HTMLElement | null>
}

const badgeColours = {
  css: 'bg-blue-500/20 text-blue-400',
  js: 'bg-yellow-500/20 text-yellow-400',
} as const

function toggle(library: LibraryRecord) {
  const store = useAppStore.getState()
  store.toggleLibrary(library)
  store.forceRefreshPreview()
}

export function LibsMenu({ open, onClose, anchorRef }: LibsMenuProps) {
  const activeLibraries = useAppStore((s) => s.activeLibraries)
  return (
    <PopoverMenu open={open} onClose={onClose} anchorRef={anchorRef} width={280} label="CDN Libraries">
      <MenuHeader title="CDN Libraries" hint={uiTips.libsMenu} />
      <div className="max-h-64 overflow-y-auto py-1">
        {libraryCatalog.map((library) => {
          const active = activeLibraries.some((entry) => entry.id === library.id)
          const tip = libraryTips[library.id]
          return (
            <button
              key={library.id}
              type="button"
              role="menuitemcheckbox"
              tabIndex={-1}
              title={tip}
              aria-checked={active}
              onClick={() => toggle(library)}
              className={`w-full flex items-center justify-between gap-2 px-3 py-2 text-left hover:bg-indigo-500/10 focus:bg-indigo-500/10 outline-none transition-colors ${active ? 'text-indigo-300' : 'ui-text-muted'}`}
            >
              <div className="min-w-0">
                <div className="text-xs">
                  {library.name} <span className="text-[10px] ui-text-faint">v{library.version}</span>
                </div>
                {tip ? <div className="text-[10px] ui-text-faint leading-snug">{tip}</div> : null}
              </div>
              <span className={`shrink-0 text-[9px] font-medium px-1.5 py-0.5 rounded ${badgeColours[library.category]}`}>
                {active ? 'ON' : library.category.toUpperCase()}
              </span>
            </button>
          )
        })}
      </div>
    </PopoverMenu>
  )
}

import type { RefObject } from 'react'
import { applyTemplate } from '../projects/applyTemplate'
import { templateCatalog } from '../catalog/templates'
import { MenuHeader, PopoverMenu, uiTips } from '../ui'

interface TemplatesMenuProps {
  open: boolean
  onClose: () => void
  anchorRef: RefObject<HTMLElement | null>
}

export function TemplatesMenu({ open, onClose, anchorRef }: TemplatesMenuProps) {
  return (
    <PopoverMenu open={open} onClose={onClose} anchorRef={anchorRef} width={260} label="Starter Templates">
      <MenuHeader title="Starter Templates" hint={uiTips.templatesMenu} />
      <div className="py-1">
        {templateCatalog.map((template) => (
          <button
            key={template.id}
            type="button"
            role="menuitem"
            tabIndex={-1}
            title={template.description}
            onClick={() => applyTemplate(template.id, onClose)}
            className="w-full text-left px-3 py-2 hover:bg-indigo-500/10 focus:bg-indigo-500/10 outline-none transition-colors"
          >
            <div className="text-xs font-medium ui-text">{template.name}</div>
            <div className="text-[10px] ui-text-faint">{template.description}</div>
          </button>
        ))}
      </div>
    </PopoverMenu>
  )
}

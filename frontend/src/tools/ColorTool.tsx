import { useRef, useState } from 'react'
import { useAppStore } from '../store'
import { Tooltip, TipButton } from '../ui'
import { colorFormats, formatColor, INITIAL_COLOR, type ColorFormat } from './colorFormat'
import { insertButtonClass, readoutClass, selectClass } from './controls'
import { sendInsert } from './insert'
import { TipSelect } from './TipSelect'
import { toolTips } from './toolTips'

export function ColorTool() {
  const [color, setColor] = useState(INITIAL_COLOR)
  const [format, setFormat] = useState<ColorFormat>('hex')
  const picker = useRef<HTMLInputElement>(null)
  const formatted = formatColor(color, format)

  const insert = () => {
    // HTML only when the HTML pane is active; JavaScript gets no colours, so they go to the CSS.
    const pane = useAppStore.getState().activePane === 'html' ? 'html' : 'css'
    sendInsert(pane, formatted)
  }

  return (
    <div className="flex items-center gap-2">
      <Tooltip tip={toolTips.colorPicker}>
        <input
          ref={picker}
          type="color"
          aria-label="Color"
          aria-hidden="true"
          tabIndex={-1}
          value={color}
          title={toolTips.colorPicker}
          onChange={(event) => setColor(event.target.value)}
          className="w-7 h-7 rounded cursor-pointer border ui-border bg-transparent p-0"
        />
        {/* WebKit never lets Tab reach a colour field: the keyboard reaches this button laid over it instead,
            which opens the same chooser. The pointer goes through it to the field. */}
        <span
          role="button"
          tabIndex={0}
          aria-label={toolTips.colorPicker}
          className="absolute inset-0 rounded pointer-events-none"
          onKeyDown={(event) => {
            if (event.key !== 'Enter' && event.key !== ' ') return
            event.preventDefault()
            picker.current?.click()
          }}
        />
      </Tooltip>
      <TipSelect
        tip={toolTips.colorFormat}
        label="Color format"
        value={format}
        options={colorFormats}
        onChange={(value) => setFormat(value as ColorFormat)}
        className={selectClass}
      />
      <span data-testid="color-value" className={`min-w-[100px] select-all ${readoutClass}`}>
        {formatted}
      </span>
      <TipButton tip={toolTips.colorInsert} namedByTip onClick={insert} className={`${insertButtonClass} bg-indigo-600/30 text-indigo-300 hover:bg-indigo-600/50`}>
        Insert
      </TipButton>
    </div>
  )
}

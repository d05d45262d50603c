import { useState } from 'react'
import { Tooltip, TipButton } from '../ui'
import { insertButtonClass, readoutClass, selectClass } from './controls'
import { cssPresets } from './cssPresets'
import { sendInsert } from './insert'
import { TipSelect } from './TipSelect'
import { toolTips } from './toolTips'

const presetOptions = cssPresets.map((entry, index) => ({ value: String(index), label: entry.label }))

export function CssGenerator() {
  const [presetIndex, setPresetIndex] = useState(0)
  const [value, setValue] = useState(cssPresets[0].defaultValue)
  const preset = cssPresets[presetIndex]
  const generated = preset.generate(value)

  const choosePreset = (index: number) => {
    setPresetIndex(index)
    setValue(cssPresets[index].defaultValue)
  }

  return (
    <div className="flex items-center gap-2">
      <TipSelect
        tip={toolTips.cssPreset}
        label="CSS preset"
        value={String(presetIndex)}
        options={presetOptions}
        onChange={(value) => choosePreset(Number(value))}
        className={selectClass}
      />
      {preset.type === 'range' ? (
        <Tooltip tip={toolTips.cssPreset}>
          <input
            type="range"
            aria-label="CSS value"
            min={preset.min}
            max={preset.max}
            step={preset.step}
            value={value}
            title={toolTips.cssPreset}
            onChange={(event) => setValue(event.target.value)}
            className="w-20 accent-blue-500 cursor-pointer"
          />
        </Tooltip>
      ) : (
        <TipSelect
          tip={toolTips.cssPreset}
          label="CSS value"
          value={value}
          options={preset.options.map((option) => ({ value: option, label: option }))}
          onChange={setValue}
          className={selectClass}
        />
      )}
      <span data-testid="css-value" className={`max-w-[160px] truncate ${readoutClass}`}>
        {generated.split('\n')[0]}
      </span>
      <TipButton
        tip={toolTips.cssInsert}
        namedByTip
        onClick={() => sendInsert('css', generated)}
        className={`${insertButtonClass} bg-blue-600/30 text-blue-300 hover:bg-blue-600/50`}
      >
        Insert
      </TipButton>
    </div>
  )
}

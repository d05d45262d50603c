import { useState } from 'react'
import { fontList, fontPairings } from '../catalog/fonts'
import { useAppStore } from '../store'
import { TipButton } from '../ui'
import { insertButtonClass, selectClass } from './controls'
import { fontInsertText } from './fontInsert'
import { sendInsert } from './insert'
import { TipSelect } from './TipSelect'
import { toolTips } from './toolTips'

const pairingOptions = [
  { value: '', label: 'None' },
  ...fontPairings.map((entry) => ({ value: entry.id, label: `${entry.name} — ${entry.description}` })),
]
const fontOptions = fontList.map((font) => ({ value: font.name, label: font.name }))

const fontInsertClass = `${insertButtonClass} bg-purple-600/30 text-purple-300 hover:bg-purple-600/50 disabled:opacity-30 disabled:cursor-not-allowed`
const modeButtonClass = 'px-2 py-1 text-[10px] rounded ui-bg-elevated ui-text-muted hover:ui-text hover:bg-[var(--ui-border)] transition-colors'

function insertFonts() {
  const text = fontInsertText(useAppStore.getState())
  if (text) sendInsert('css', text)
}

export function FontTool() {
  // Always starts with the presets, whatever fonts the project carries.
  const [mode, setMode] = useState<'preset' | 'custom'>('preset')
  const fontPairingId = useAppStore((s) => s.fontPairingId)
  const customHeadingFont = useAppStore((s) => s.customHeadingFont)
  const customBodyFont = useAppStore((s) => s.customBodyFont)
  const setFontPairing = useAppStore((s) => s.setFontPairing)
  const setCustomFonts = useAppStore((s) => s.setCustomFonts)
  const clearFontPairing = useAppStore((s) => s.clearFontPairing)

  if (mode === 'preset') {
    const pairing = fontPairings.find((entry) => entry.id === fontPairingId)
    return (
      <div className="flex items-center gap-2">
        <span className="text-[10px] ui-text-faint">Fonts:</span>
        <TipSelect
          tip={toolTips.fontPreset}
          label="Font pairing"
          value={fontPairingId ?? ''}
          options={pairingOptions}
          onChange={(value) => (value ? setFontPairing(value) : clearFontPairing())}
          className={`max-w-[130px] ${selectClass}`}
        />
        {pairing ? (
          <span className="text-[9px] ui-text-faint max-w-[140px] truncate">
            {pairing.headingFont} + {pairing.bodyFont}
          </span>
        ) : null}
        <TipButton tip={toolTips.fontInsert} namedByTip onClick={insertFonts} disabled={fontPairingId === null} className={fontInsertClass}>
          Insert
        </TipButton>
        <TipButton tip={toolTips.fontAdvanced} onClick={() => setMode('custom')} className={modeButtonClass}>
          Custom
        </TipButton>
      </div>
    )
  }

  const fontSelect = (label: string, placeholder: string, value: string | null, choose: (name: string | null) => void) => (
    <TipSelect
      tip={toolTips.fontAdvanced}
      label={label}
      value={value ?? ''}
      options={[{ value: '', label: placeholder }, ...fontOptions]}
      onChange={(name) => choose(name || null)}
      className={`max-w-[110px] ${selectClass}`}
    />
  )

  return (
    <div className="flex items-center gap-2">
      <span className="text-[10px] ui-text-faint">Fonts:</span>
      {fontSelect('Heading font', 'Heading...', customHeadingFont, (name) => setCustomFonts(name, customBodyFont))}
      {fontSelect('Body font', 'Body...', customBodyFont, (name) => setCustomFonts(customHeadingFont, name))}
      <TipButton
        tip={toolTips.fontInsert}
        namedByTip
        onClick={insertFonts}
        disabled={customHeadingFont === null && customBodyFont === null}
        className={fontInsertClass}
      >
        Insert
      </TipButton>
      <TipButton tip={toolTips.fontPreset} onClick={() => setMode('preset')} className={modeButtonClass}>
        Presets
      </TipButton>
      {customHeadingFont !== null || customBodyFont !== null ? (
        <TipButton tip={toolTips.fontClear} namedByTip onClick={clearFontPairing} className="px-1.5 py-1 text-[10px] rounded ui-text-faint hover:text-red-400 transition-colors">
          ✕
        </TipButton>
      ) : null}
    </div>
  )
}

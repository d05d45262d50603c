import { Tooltip } from '../ui'

interface TipSelectProps {
  tip: string
  label: string
  value: string
  options: ReadonlyArray<{ value: string; label: string }>
  onChange: (value: string) => void
  className: string
}

// A drop-down list in a tooltip, its native title the same tip text.
export function TipSelect({ tip, label, value, options, onChange, className }: TipSelectProps) {
  return (
    <Tooltip tip={tip}>
      <select aria-label={label} value={value} title={tip} onChange={(event) => onChange(event.target.value)} className={className}>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </Tooltip>
  )
}

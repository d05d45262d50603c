import { useCallback, useEffect, useRef, useState } from 'react'

export const RESET_ARMED_MS = 3000

// Two presses within the armed time run the action. Each arming replaces the previous timer,
// so a timer left over from an earlier arming never disarms a later one.
export function useResetConfirm(action: () => void) {
  const [resetArmed, setResetArmed] = useState(false)
  const timer = useRef<number | undefined>(undefined)

  useEffect(() => () => window.clearTimeout(timer.current), [])

  const press = useCallback(() => {
    window.clearTimeout(timer.current)
    if (resetArmed) {
      timer.current = undefined
      action()
      setResetArmed(false)
      return
    }
    setResetArmed(true)
    timer.current = window.setTimeout(() => {
      timer.current = undefined
      setResetArmed(false)
    }, RESET_ARMED_MS)
  }, [resetArmed, action])

  return { resetArmed, press }
}

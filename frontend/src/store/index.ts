export * from './types'
export * from './welcome'
export * from './preferences'
export * from './useAppStore'

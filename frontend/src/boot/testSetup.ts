import { beforeAll } from 'vitest'

// Loaded once a test file's own imports and mocks are in, so that the editions are built on those.
beforeAll(async () => {
  await import('./testing')
})

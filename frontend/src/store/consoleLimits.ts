// Counted in UTF-16 code units, as strings count: the entries the console keeps (and so the most one batch
// carries), the strings of one entry (a longer one is shortened with a visible mark), and the strings one
// batch, or one frame, brings.
export const consoleLimits = {
  entries: 200,
  entryChars: 8192,
  batchChars: 65536,
} as const

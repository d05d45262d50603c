// Hosts of the CDNs that serve the preview's libraries; the tags are built from these at compile time.
export const CDNJS_HOST = 'cdnjs.cloudflare.com'
export const JSDELIVR_HOST = 'cdn.jsdelivr.net'
export const TAILWIND_PLAY_HOST = 'cdn.tailwindcss.com'

import { version } from '../../package.json'

export { PRODUCT_TITLE } from '../files/savedDocument'

export const PUBLISHER_NAME = 'Tovrin Studio'
export const PUBLISHER_URL: string = import.meta.env.VITE_PUBLISHER_URL
export const FEEDBACK_EMAIL: string = import.meta.env.VITE_FEEDBACK_EMAIL

// The front end's own version; the host compares releases against the program's, which is the same text.
export const APP_VERSION: string = version
export const RELEASE_LABEL = 'Beta'
export const VERSION_LABEL = `${APP_VERSION} · ${RELEASE_LABEL}`

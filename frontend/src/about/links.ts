import { edition } from '../edition'
import { APP_VERSION, FEEDBACK_EMAIL, PRODUCT_TITLE } from './constants'

export function openExternalUrl(url: string): Promise<void> {
  return edition().openUrl(url)
}

export async function openInBrowserTab(url: string): Promise<void> {
  window.open(url, '_blank', 'noopener,noreferrer')
}

export function buildBugReportMailto(): string {
  const subject = `${PRODUCT_TITLE} Bug Report (v${APP_VERSION})`
  const body = [
    'Describe the bug:',
    '',
    '',
    'Steps to reproduce:',
    '1.',
    '2.',
    '3.',
    '',
    'Expected behavior:',
    '',
    '',
    'Actual behavior:',
    '',
    '',
    '---',
    `App: ${PRODUCT_TITLE} v${APP_VERSION}`,
    `URL: ${typeof window === 'undefined' ? '' : window.location.href}`,
    `Platform: ${typeof navigator === 'undefined' ? '' : navigator.userAgent}`,
  ].join('\n')
  return `mailto:${FEEDBACK_EMAIL}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`
}

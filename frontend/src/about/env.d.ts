// The maker's addresses: build settings read from frontend/.env or the build's environment.
interface ImportMetaEnv {
  readonly VITE_PUBLISHER_URL: string
  readonly VITE_FEEDBACK_EMAIL: string
  readonly VITE_REPOSITORY_URL: string
  readonly VITE_PAGES_URL: string
}

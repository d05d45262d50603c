import { Component, type ReactNode } from 'react'

interface Props {
  fallbackLabel: string
  children?: ReactNode
}

interface State {
  hasError: boolean
  error: unknown
}

export class PaneErrorBoundary extends Component<Props, State> {
  state: State = { hasError: false, error: null }

  static getDerivedStateFromError(error: unknown): State {
    return { hasError: true, error }
  }

  handleRetry = () => {
    this.setState({ hasError: false, error: null })
  }

  render() {
    if (!this.state.hasError) return this.props.children
    return (
      <div className="h-full w-full flex flex-col items-center justify-center gap-2 p-4 ui-bg-base text-center">
        <div className="text-3xl ui-text-faint">{'\u26A0'}</div>
        <div className="text-sm font-medium ui-text">{`${this.props.fallbackLabel} failed to load`}</div>
        <div className="text-xs ui-text-faint">{messageOf(this.state.error) || 'An unexpected error occurred'}</div>
        <button
          type="button"
          className="mt-1 px-3 py-1 rounded text-xs bg-indigo-600 hover:bg-indigo-500 text-white"
          onClick={this.handleRetry}
        >
          Retry
        </button>
      </div>
    )
  }
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : ''
}

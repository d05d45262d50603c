/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import { resolve } from 'node:path'

// The desktop build writes into the CMake build tree; QP_OUT_DIR names that folder.
const outDir = process.env.QP_OUT_DIR ?? 'dist'

// Scripts come out in ASCII, non-ASCII characters escaped: one such character in a bundle makes the engine keep
// the whole source as two bytes a character, and the editor's bundles and its workers' hold some megabytes each.
const scriptCharset = 'ascii'

// The page lists its shared chunks in a fixed order, whatever order the bundler discovers them in.
const preloadOrder = ['rolldown-runtime', 'vendor', 'vendor-monaco', 'vendor-utils', 'vendor-jszip', 'vendor-react']

function orderedPreloads(): Plugin {
  const rank = (tag: string) => {
    const name = /assets\/(.+)-[\w-]{8}\.js/.exec(tag)?.[1] ?? ''
    const index = preloadOrder.indexOf(name)
    return index < 0 ? preloadOrder.length : index
  }
  return {
    name: 'quillpane-ordered-preloads',
    enforce: 'post',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        const tags = html.match(/^\s*<link rel="modulepreload"[^>]*>\n/gm)
        if (!tags) return html
        const sorted = [...tags].sort((a, b) => rank(a) - rank(b))
        let i = 0
        return html.replace(/^\s*<link rel="modulepreload"[^>]*>\n/gm, () => sorted[i++])
      },
    },
  }
}

export default defineConfig({
  plugins: [react(), tailwindcss(), orderedPreloads()],
  build: {
    outDir,
    emptyOutDir: true,
    chunkSizeWarningLimit: 8000,
    rolldownOptions: {
      input: {
        index: resolve(import.meta.dirname, 'index.html'),
        get: resolve(import.meta.dirname, 'get/index.html'),
      },
      output: {
        charset: scriptCharset,
        // The shared chunks that index.html preloads; the editor's workers are bundled on their own.
        codeSplitting: {
          groups: [
            { name: 'vendor-react', test: /node_modules[\\/](react-dom|scheduler|react-resizable-panels|use-sync-external-store)[\\/]|node_modules[\\/]react[\\/](jsx-runtime|jsx-dev-runtime|cjs[\\/]react-jsx)|node_modules[\\/]zustand[\\/](esm[\\/])?(index|react)\./, priority: 30 },
            { name: 'vendor', test: /node_modules[\\/](state-local|zustand)[\\/]|[\\/]src[\\/]host[\\/]/, priority: 20 },
            { name: 'vendor-monaco', test: /node_modules[\\/](react|monaco-editor|@monaco-editor[\\/](react|loader))[\\/]|vite[\\/]preload-helper/, priority: 10 },
            { name: 'vendor-jszip', test: /node_modules[\\/](jszip|pako|lie|immediate|setimmediate|readable-stream|inherits|core-util-is|isarray|process-nextick-args|safe-buffer|string_decoder|util-deprecate)[\\/]/, priority: 10 },
            { name: 'vendor-utils', test: /node_modules[\\/](file-saver|lz-string)[\\/]/, priority: 10 },
          ],
        },
      },
    },
  },
  worker: { rolldownOptions: { output: { charset: scriptCharset } } },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // The page installs its edition as it boots; the tests install one that follows their stand-in shell.
    setupFiles: ['src/boot/testSetup.ts'],
    // Generous bounds for a loaded two-core machine; no test asserts on speed.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
})

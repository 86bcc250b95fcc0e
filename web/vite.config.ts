// Shared settings of both page builds (see build.mjs), the dev server and the tests.
import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import tailwindcss from '@tailwindcss/vite';
import { loadEnv } from 'vite';
import { defineConfig } from 'vitest/config';
import { inlinePageStyles } from './inline-page-styles.ts';
import { parseServiceAddress } from './shared/service-address.ts';

const root = fileURLToPath(new URL('.', import.meta.url));

// Only these settings reach the pages; nothing else from the environment is exposed.
const BUILD_SETTINGS = ['API_BASE_URL', 'DEV_AUTH', 'DEV_USER_ID', 'DEV_ORGANIZATION_ID', 'BUILD_REVISION'] as const;

function buildSettings(mode: string): Record<string, string> {
  const env = loadEnv(mode, root, '');
  const settings = Object.fromEntries(BUILD_SETTINGS.map((name) => [name, env[name] ?? '']));
  const apiBaseUrl = settings.API_BASE_URL!.trim();
  if (apiBaseUrl !== '' && parseServiceAddress(apiBaseUrl) === null) {
    throw new Error(
      `API_BASE_URL "${apiBaseUrl}" is not a usable service address: it must be https, or http on a loopback host`,
    );
  }
  return settings;
}

export default defineConfig(({ mode }) => ({
  root,
  base: '/',
  publicDir: 'public',
  define: Object.fromEntries(
    Object.entries(buildSettings(mode)).map(([name, value]) => [`import.meta.env.${name}`, JSON.stringify(value)]),
  ),
  oxc: {
    jsx: { runtime: 'automatic', importSource: 'react' },
  },
  // The access page is the program's first page: its styles travel inside it.
  plugins: [tailwindcss(), inlinePageStyles(['login.html'])],
  build: {
    // Every asset stays a file of its own: no data: URLs for the content-security policy to allow.
    assetsInlineLimit: 0,
    sourcemap: false,
    reportCompressedSize: false,
    // The workspace is one bundle by design and the PDF worker is large; both load from local assets.
    chunkSizeWarningLimit: 2048,
  },
  test: {
    include: ['**/*.test.ts', '**/*.test.tsx'],
    exclude: ['node_modules/**', 'dist/**'],
    environment: 'jsdom',
    restoreMocks: true,
    unstubEnvs: true,
    unstubGlobals: true,
    // Page tests wait on a real engine; on a loaded two-core machine a page's first
    // state can take seconds. A poll lasts this long only when it is failing.
    expect: { poll: { timeout: 15_000 } },
    // The suite runs beside the native suites under ctest -j: a jsdom render that takes
    // milliseconds alone can take seconds then. A case lasts this long only when it hangs.
    testTimeout: 30_000,
    hookTimeout: 60_000,
    // Half the cores, so the workers' start and the other suites do not starve each other.
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
  },
}));

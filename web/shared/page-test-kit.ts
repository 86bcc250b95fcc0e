// What the page tests in a real engine share: Debian's Chromium and a fresh build of the pages.
import { execFile } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium, type Browser } from 'playwright-core';

export const CHROMIUM = '/usr/bin/chromium';
export const PAGE_TEST_TIMEOUT = 120_000;

const run = promisify(execFile);
const webRoot = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

// Builds every page into `outDir`; build settings not given are empty, so the caller's
// environment never leaks into what is tested.
export async function buildPages(outDir: string, settings: Record<string, string> = {}): Promise<void> {
  await run(process.execPath, ['build.mjs', '--outDir', outDir], {
    cwd: webRoot,
    env: { ...process.env, API_BASE_URL: '', DEV_AUTH: '', DEV_USER_ID: '', DEV_ORGANIZATION_ID: '', ...settings },
  });
}

export function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}

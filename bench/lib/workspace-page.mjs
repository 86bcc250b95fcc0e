// The built workspace page in Chromium, signed in with the development identity against a new
// stand-in: what the page benchmarks share. The pages are built into a scratch folder, served
// from loopback, and every request elsewhere is refused.
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { spawnStandIn } from '../../tests/service/harness.mjs';
import { serveFolder } from '../../tests/service/static-server.mjs';

const webRoot = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'web');
const { chromium } = createRequire(path.join(webRoot, 'package.json'))('playwright-core');
const run = promisify(execFile);

/** The lawyer the stand-in serves, with a finished onboarding; `fields` changes what a benchmark needs. */
export function lawyerProfile(fields = {}) {
  return {
    fullName: 'Ana Souza', professionalName: null, contactEmail: null, avatarUrl: null,
    oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null, ...fields,
  };
}

/**
 * Runs `body({ standIn, openPage })` and always cleans up after it: the browser, the page server,
 * the stand-in and the scratch folder. `openPage(instrument, argument)` opens index.html in a new
 * 1440×900 context, with `instrument` run in the page before its own scripts.
 */
export async function withWorkspacePage(name, body) {
  const scratch = await mkdtemp(path.join(tmpdir(), `${name}-`));
  const standIn = await spawnStandIn();
  let browser;
  let site;
  try {
    await run(process.execPath, ['build.mjs', '--outDir', scratch], {
      cwd: webRoot,
      env: { ...process.env, API_BASE_URL: '', DEV_AUTH: 'true', DEV_USER_ID: '', DEV_ORGANIZATION_ID: '' },
    });
    site = await serveFolder(scratch);
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu', '--no-first-run'] });
    const openPage = async (instrument, argument) => {
      const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
      await context.route('**/*', (route) => (new URL(route.request().url()).hostname === '127.0.0.1' ? route.continue() : route.abort()));
      await context.addInitScript((address) => localStorage.setItem('norvalesk.api_base_url_override', address), standIn.url);
      await context.addInitScript(instrument, argument);
      const page = await context.newPage();
      await page.goto(`${site.url}/index.html`);
      return page;
    };
    return await body({ standIn, openPage });
  } finally {
    await browser?.close();
    site?.server.close();
    await standIn.stop();
    await rm(scratch, { recursive: true, force: true });
  }
}

// What the page tests in a real engine share: fresh builds of the pages served locally, the
// service stand-in and Debian's Chromium.
import { execFile } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import type { Server } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium, type Browser, type BrowserContext } from 'playwright-core';
import { spawnStandIn } from '../../tests/service/harness.mjs';
import { serveFolder } from '../../tests/service/static-server.mjs';

export const CHROMIUM = '/usr/bin/chromium';
export const PAGE_TEST_TIMEOUT = 120_000;

/** The stand-in's lawyer with the onboarding done, so the workspace opens at once. */
export const COMPLETED_PROFILE = {
  fullName: 'Ana Souza', professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null,
};

const run = promisify(execFile);
const webRoot = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');

// Builds every page into `outDir`; build settings not given are empty, so the caller's
// environment never leaks into what is tested.
async function buildPages(outDir: string, settings: Record<string, string> = {}): Promise<void> {
  await run(process.execPath, ['build.mjs', '--outDir', outDir], {
    cwd: webRoot,
    env: { ...process.env, API_BASE_URL: '', DEV_AUTH: '', DEV_USER_ID: '', DEV_ORGANIZATION_ID: '', ...settings },
  });
}

function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}

export interface PageSite {
  server: Server;
  url: string;
  /** The folder the build was written to. */
  folder: string;
}

export interface PageRig<Build extends string> {
  browser: Browser;
  standIn: Awaited<ReturnType<typeof spawnStandIn>>;
  sites: Record<Build, PageSite>;
  stop(): Promise<void>;
}

// One fresh build of the pages per entry of `builds` (its build settings), each served from a
// scratch folder, with the service stand-in and Chromium; `stop` ends all of it.
export async function startPageRig<Build extends string>(
  name: string,
  builds: Record<Build, Record<string, string>>,
): Promise<PageRig<Build>> {
  const scratch = await mkdtemp(path.join(tmpdir(), `${name}-`));
  // What has started so far, so that a failed start ends it too.
  let browser: Browser | undefined;
  let standIn: PageRig<Build>['standIn'] | undefined;
  const servers: Server[] = [];
  const stop = async (): Promise<void> => {
    await browser?.close();
    await standIn?.stop();
    for (const server of servers) server.close();
    await rm(scratch, { recursive: true, force: true });
  };
  try {
    const entries = Object.entries(builds) as Array<[Build, Record<string, string>]>;
    const serveBuild = async ([build, settings]: [Build, Record<string, string>]) => {
      const folder = path.join(scratch, build);
      await buildPages(folder, settings);
      const site = await serveFolder(folder);
      servers.push(site.server);
      return [build, { ...site, folder }] as const;
    };
    // Everything settles before a failure is thrown, so nothing starts after `stop`.
    const [sites, ...others] = await Promise.allSettled([
      Promise.all(entries.map(serveBuild)),
      spawnStandIn().then((started) => (standIn = started)),
      launchChromium().then((started) => (browser = started)),
    ]);
    if (sites.status === 'rejected') throw sites.reason;
    for (const other of others) if (other.status === 'rejected') throw other.reason;
    return { browser: browser!, standIn: standIn!, sites: Object.fromEntries(sites.value) as Record<Build, PageSite>, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

// A browser context in which only the local servers are reachable (anything else fails at
// once) and local storage is seeded with `storage` before the first page of each tab runs.
export async function isolatedContext(
  browser: Browser,
  storage: Record<string, string>,
  viewport = { width: 1200, height: 800 },
  deviceScaleFactor = 1,
): Promise<BrowserContext> {
  const context = await browser.newContext({ viewport, deviceScaleFactor });
  await context.route('**/*', (route) =>
    new globalThis.URL(route.request().url()).hostname === '127.0.0.1' ? route.continue() : route.abort(),
  );
  await context.addInitScript((entries) => {
    if (sessionStorage.getItem('seeded') === null) {
      for (const [key, value] of entries) localStorage.setItem(key, value);
      sessionStorage.setItem('seeded', '1');
    }
  }, Object.entries(storage));
  return context;
}

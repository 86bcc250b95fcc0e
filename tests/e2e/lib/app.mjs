// Starting the application under WebKitWebDriver and talking to its pages.
// Run inside scripts/test-env: HOME and the XDG folders are private to the run.
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';

import { launch } from './webdriver.mjs';

export function appBinary() {
  const binary = process.env.NORVALESK_BIN;
  if (!binary) throw new Error('NORVALESK_BIN must name the built application (build/norvalesk)');
  if (!existsSync(binary)) throw new Error(`NORVALESK_BIN=${binary} does not exist`);
  return binary;
}

function runFolder() {
  const folder = process.env.NORVALESK_TEST_RUN;
  if (!folder) throw new Error('run the end-to-end tests through scripts/test-env');
  return folder;
}

// $APPDATA of the application in this run.
export function appDataDir() {
  const data = process.env.XDG_DATA_HOME || path.join(process.env.HOME, '.local', 'share');
  return path.join(data, 'com.norvalesk.desktop');
}

// A stand-in for xdg-open that only writes down each address it is given, one per line, so
// that no real browser starts and the tests can see what the app asked to open.
export async function installFakeOpener() {
  const bin = path.join(runFolder(), 'fake-bin');
  const log = path.join(runFolder(), 'opened.txt');
  await mkdir(bin, { recursive: true });
  await writeFile(log, '');
  const script = `#!/bin/sh\nprintf '%s\\n' "$*" >> '${log}'\n`;
  await writeFile(path.join(bin, 'xdg-open'), script);
  await chmod(path.join(bin, 'xdg-open'), 0o755);
  return {
    env: { PATH: `${bin}:${process.env.PATH}` },
    opened: async () => (await readFile(log, 'utf8')).split('\n').filter(Boolean),
  };
}

// Starts the app (`binary`, by default the built one); resolves once the current window's page
// is loaded and has its bridge.
export async function startApp({ env = {}, binary = appBinary() } = {}) {
  const app = await launch({ binary, args: ['--automation'], env: { ...process.env, ...env } });
  return readyApp(app);
}

// A new automation session on the app running as `pid`, e.g. after it restarted itself: the
// first session ends with the old image, but the new one listens where the driver told the old
// one to (WEBKIT_INSPECTOR_SERVER, inherited across the restart).
export async function attachApp(pid) {
  const environment = (await readFile(`/proc/${pid}/environ`, 'utf8')).split('\0');
  const target = environment.find((entry) => entry.startsWith('WEBKIT_INSPECTOR_SERVER='))?.split('=')[1];
  if (!target) throw new Error(`process ${pid} was not started under automation (no WEBKIT_INSPECTOR_SERVER)`);
  return readyApp(await launch({ target }));
}

async function readyApp(app) {
  try {
    await waitForBridge(app.session);
  } catch (error) {
    error.message += `\n--- driver and app output ---\n${app.driver.output}`;
    await app.close();
    throw error;
  }
  return app;
}

export function waitForBridge(session, { timeoutMs = 20_000 } = {}) {
  return session.waitFor('return document.readyState === "complete" && !!window.__NORVALESK__', {
    timeoutMs,
    what: 'a loaded page with window.__NORVALESK__',
  });
}

// Runs `script`, which leaves the page (a reload, a replace), and waits for the next page's bridge.
// The marker on the old document keeps the wait from answering while that document is still there.
export async function leavePageAndWait(session, script, ...args) {
  await session.execute(`window.__leaving = true; ${script}`, ...args);
  await session.waitFor('return !window.__leaving && document.readyState === "complete" && !!window.__NORVALESK__', {
    timeoutMs: 20_000,
    what: 'the next page with window.__NORVALESK__',
  });
}

// Invokes a command from the current page. Answers { ok: true, value } or
// { ok: false, error, errorType } with the rejection exactly as the page received it.
export function invoke(session, command, args) {
  return session.executeAsync(
    `const [command, args, done] = arguments;
     const call = args === null ? window.__NORVALESK__.invoke(command) : window.__NORVALESK__.invoke(command, args);
     call.then(
       (value) => done({ ok: true, value: value === undefined ? null : value }),
       (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error), errorType: typeof error }),
     );`,
    command,
    args === undefined ? null : args,
  );
}

// Polls `check` (an async function of nothing) until it answers something truthy.
export async function eventually(check, { timeoutMs = 15_000, intervalMs = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() >= deadline) throw new Error(`${what} not reached within ${timeoutMs} ms (last: ${JSON.stringify(last)})`);
    await new Promise((resolve) => setTimeout(resolve, intervalMs));
  }
}

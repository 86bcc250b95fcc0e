// What the workspace's end-to-end files share: the stand-in's lawyer, the page opened on the
// stand-in, and tests that keep a picture of the window when they fail.
import path from 'node:path';
import { test } from 'node:test';

import { spawnStandIn } from '../../service/harness.mjs';
import { eventually, leavePageAndWait, startApp } from './app.mjs';
import { click as clickIn, present } from './page-query.mjs';

export const OVERRIDE_KEY = 'norvalesk.api_base_url_override';
export const PILOT_CASE = '00000000-0000-4000-8000-000000000003';
export const COMPLETED_PROFILE = {
  fullName: 'Ana Souza', professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null,
};

/** Points the pages at the stand-in (the setting survives the reloads that follow). */
export function useStandIn(session, standIn) {
  return session.execute('localStorage.clear(); localStorage.setItem(arguments[0], arguments[1])', OVERRIDE_KEY, standIn.url);
}

/**
 * A new stand-in and the development-identity program with its pages pointed at it; the
 * stand-in is stopped again when the program does not come up.
 */
export async function openOnStandIn({ env = {} } = {}) {
  const standIn = await spawnStandIn();
  try {
    const app = await startApp({ binary: process.env.NORVALESK_DEV_IDENTITY_BIN, env });
    try {
      await useStandIn(app.session, standIn);
    } catch (error) {
      await app.close();
      throw error;
    }
    return { app, session: app.session, standIn };
  } catch (error) {
    await standIn.stop();
    throw error;
  }
}

/** Ends what `openOnStandIn` started (either may be missing when it failed). */
export async function closeOnStandIn(app, standIn) {
  await app?.close();
  await standIn?.stop();
}

/**
 * Presses, typing and waits for text on the session `current()` gives at the time of each call;
 * the text looked at is that of the first element matching `textOf`.
 */
export function pageActions(current, { textOf = 'main' } = {}) {
  const click = (selector, name, timeoutMs) => clickIn(current(), selector, name, { timeoutMs });
  const type = async (selector, text) => current().sendKeysToElement(await present(current(), selector), text);
  const pageText = () => current().execute('return document.querySelector(arguments[0]).textContent.replace(/\\s+/g, " ")', textOf);
  const shows = (text, timeoutMs = 15_000) => eventually(async () => (await pageText()).includes(text), { what: `«${text}»`, timeoutMs });
  return { click, type, pageText, shows };
}

/** The workspace page loaded anew (its bridge injected) after `location.replace`. */
export function reloadWorkspacePage(session) {
  return leavePageAndWait(session, 'location.replace("index.html")');
}

/** Fresh service data for the lawyer `profile` and a fresh page, drawn once `name` stands in its sidebar. */
export async function freshPage(session, standIn, { profile, name }) {
  await standIn.reset();
  await standIn.patchState({ profile });
  await reloadWorkspacePage(session);
  await present(session, 'nav button', name, { timeoutMs: 20_000 });
}

/** Fresh service data for the completed lawyer and a fresh page whose new chat connection has the pilot case open. */
export async function freshWorkspace(session, standIn) {
  await standIn.reset();
  await standIn.patchState({ profile: COMPLETED_PROFILE });
  const known = new Set((await standIn.chatSockets()).sockets.map((socket) => socket.id));
  await reloadWorkspacePage(session);
  await eventually(async () => {
    const { count, sockets } = await standIn.chatSockets();
    return count === 1 && !known.has(sockets[0].id) && sockets[0].cases.includes(PILOT_CASE);
  }, { what: 'one new chat connection with the pilot case open' });
}

/** A test that, on failure, keeps the window as a picture next to the run's files. */
export function testWithShot(session) {
  return (name, body) =>
    test(name, async (t) => {
      try {
        await body();
      } catch (error) {
        const folder = process.env.NORVALESK_E2E_SHOTS ?? process.env.NORVALESK_TEST_RUN;
        const shot = path.join(folder, `${name.replace(/[^\w]+/g, '-').slice(0, 60)}.png`);
        await session().screenshot(shot).then(() => t.diagnostic(`screenshot: ${shot}`), (problem) => t.diagnostic(`no screenshot: ${problem.message}`));
        throw error;
      }
    });
}

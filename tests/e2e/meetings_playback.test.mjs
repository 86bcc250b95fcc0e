// A meeting recorded from "Gravar reunião" with "Reuniões" open plays back whole in the player the
// lawyer sees: the element that was on the page while it recorded loads the final file, a click
// on its play button plays it, and a transcript time stamp moves it there.
// Needs a sound server (scripts/test-env --pulse) and the development engine's scripted text.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe } from 'node:test';

import { closeOnStandIn, COMPLETED_PROFILE, openOnStandIn, reloadWorkspacePage, testWithShot } from './lib/workspace.mjs';
import { eventually, invoke } from './lib/app.mjs';
import { click, present } from './lib/page-query.mjs';
import { startSilence } from './lib/sound.mjs';

const run = promisify(execFile);
const PLAYER = 'main audio[aria-label="Áudio da reunião"]';
// The play button's centre from the left end of the player (WebKitGTK 2.50's media controls).
const PLAY_BUTTON_X = 56;
const devIdentityBinary = process.env.NORVALESK_DEV_IDENTITY_BIN;

async function ok(session, command, args) {
  const answer = await invoke(session, command, args);
  assert.equal(answer.ok, true, `${command} failed: ${JSON.stringify(answer)}`);
  return answer.value;
}

describe('a meeting recorded with "Reuniões" open', { skip: !devIdentityBinary && 'no norvalesk_dev_identity in this build' }, () => {
  const voice = path.join(process.env.NORVALESK_TEST_RUN ?? '', 'voz.wav');
  let app;
  let session;
  let standIn;
  let stopSilence;
  let meeting;

  before(async () => {
    await run('espeak-ng', ['-v', 'pt-br', '-w', voice, 'Bom dia. Vamos revisar os prazos do processo desta semana.']);
    stopSilence = startSilence();
    ({ app, session, standIn } = await openOnStandIn({ env: { NORVALESK_MEETINGS_DEV_ENGINE: '1' } }));
    await standIn.patchState({ profile: COMPLETED_PROFILE });
    await reloadWorkspacePage(session);
    await click(session, 'aside nav button', 'Reuniões', { timeoutMs: 20_000 });
    await present(session, 'main p', 'Nenhuma reunião gravada ainda.');
  });
  after(async () => {
    await closeOnStandIn(app, standIn);
    stopSilence?.();
  });

  const step = testWithShot(() => session);
  const seen = () => session.execute('return window.__player');

  step('the player shown while it records is the one that loads the whole recording after the stop', async () => {
    await click(session, 'main button', 'Gravar reunião');
    await present(session, 'main button', 'Encerrar gravação', { timeoutMs: 20_000 });
    // The element of the recording's detail, and what happens to it from here on.
    await eventually(() => session.execute(`const a = document.querySelector(arguments[0]);
      if (a === null) return false;
      // "playing" does not always come (WebKit plays on from "have current data"): times playing do.
      window.__player = { element: a, metadata: [], errors: [], times: [] };
      a.addEventListener('loadedmetadata', () => window.__player.metadata.push(a.duration));
      a.addEventListener('error', () => window.__player.errors.push(a.error && a.error.code));
      a.addEventListener('timeupdate', () => { if (!a.paused) window.__player.times.push(a.currentTime); });
      return true;`, PLAYER), { what: 'the player of the recording' });
    // Speech a second in, so the transcript's first stamp is not the start of the file.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await run('paplay', ['-d', 'micfeed', voice]);
    await new Promise((resolve) => setTimeout(resolve, 2500));
    await click(session, 'main button', 'Encerrar gravação');
    await present(session, 'main button', 'Gravar reunião', { timeoutMs: 40_000 });
    [meeting] = await ok(session, 'meetings_list', {});
    assert.notEqual(meeting.status, 'recording');
    assert.ok(meeting.durationMs > 3000, JSON.stringify(meeting));

    const loaded = await eventually(async () => {
      const player = await seen();
      return player.metadata.length > 0 && Math.abs(player.metadata.at(-1) * 1000 - meeting.durationMs) <= 50 && player;
    }, { what: `the player's metadata for ${meeting.durationMs} ms`, timeoutMs: 20_000 }).catch(async (error) => {
      throw new Error(`${error.message}: ${JSON.stringify(await seen())}`);
    });
    assert.equal(await session.execute('return window.__player.element === document.querySelector(arguments[0])', PLAYER), true,
      'the same element');
    assert.ok(loaded.metadata.length >= 1, JSON.stringify(loaded));
  });

  step('a click on the play button plays it', async () => {
    assert.ok(meeting, 'no recording');
    const box = await session.execute(`const a = document.querySelector(arguments[0]);
      a.scrollIntoView({ block: 'center' });
      const r = a.getBoundingClientRect();
      return { x: r.x, y: r.y, height: r.height };`, PLAYER);
    // WebKit's controls for audio: "back 15 s", then play, at fixed places from the left end.
    await session.performActions([{
      type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', x: Math.round(box.x + PLAY_BUTTON_X), y: Math.round(box.y + box.height / 2), origin: 'viewport' },
        { type: 'pointerDown', button: 0 },
        { type: 'pointerUp', button: 0 },
      ],
    }]);
    const moved = await eventually(async () => {
      const player = await seen();
      return player.times.some((t) => t > player.times[0] + 0.3) && player;
    }, { what: 'the playback to move on', timeoutMs: 30_000 });
    assert.deepEqual(moved.errors, []);
    await session.execute('document.querySelector(arguments[0]).pause()', PLAYER);
  });

  step('a time stamp of the transcript moves the player there', async () => {
    const { segments } = await ok(session, 'meetings_get', { meetingId: meeting.id });
    assert.ok(segments.length >= 1, 'something was transcribed');
    const first = segments[0];
    // The player parked near the end, far from where the stamp sends it.
    const parked = meeting.durationMs / 1000 - 0.5;
    assert.ok(first.tStartMs / 1000 + 1 < parked, JSON.stringify(first));
    await session.executeAsync(`const [selector, at, done] = arguments;
      const a = document.querySelector(selector);
      a.addEventListener('seeked', () => done(true), { once: true });
      a.currentTime = at;`, PLAYER, parked);
    await session.execute('window.__player.times = []');
    await click(session, 'main section[aria-label="Transcrição"] p > button', null);
    const start = first.tStartMs / 1000;
    const started = await eventually(async () => {
      const player = await seen();
      return player.times.length > 0 && player;
    }, { what: `playback from ${first.tStartMs} ms`, timeoutMs: 30_000 }).catch(async (error) => {
      const state = await session.execute('const a = document.querySelector(arguments[0]); return { at: a.currentTime, paused: a.paused, ended: a.ended, readyState: a.readyState };', PLAYER);
      throw new Error(`${error.message}: ${JSON.stringify({ ...(await seen()), element: undefined, state })}`);
    });
    assert.ok(started.times[0] >= start - 0.05 && started.times[0] < start + 1, JSON.stringify(started));
    assert.deepEqual(started.errors, []);
    await session.execute('document.querySelector(arguments[0]).pause()', PLAYER);
  });
});

// A command-channel message nested 200,000 levels deep, sent while a meeting records: the
// program answers it with its error, serves the next request, and the recording goes on,
// hearing the speech that follows. This file plays the service
// (tests/service/desktop-channel.mjs). Needs a sound server: scripts/test-env --pulse.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';

import { invoke, startApp } from './lib/app.mjs';
import { startSilence } from './lib/sound.mjs';
import { startDesktopChannel } from '../service/desktop-channel.mjs';

const run = promisify(execFile);
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const DEPTH = 200_000;
const voice = path.join(process.env.NORVALESK_TEST_RUN, 'voz-depois.wav');

let app;
let server;
let peer;
let stopSilence;

async function ok(command, args) {
  const answer = await invoke(app.session, command, args);
  assert.equal(answer.ok, true, `${command} failed: ${JSON.stringify(answer)}`);
  return answer.value;
}

before(async () => {
  await run('espeak-ng', ['-v', 'pt-br', '-w', voice, 'A audiência foi remarcada para a próxima terça-feira à tarde.']);
  stopSilence = startSilence();
  server = await startDesktopChannel();
  app = await startApp({ env: { NORVALESK_MEETINGS_DEV_ENGINE: '1' } });
  assert.deepEqual(
    await invoke(app.session, 'computer_channel_start', { url: server.url, token: 'tok', devUserId: null, devOrganizationId: null }),
    { ok: true, value: null },
  );
  peer = await server.nextPeer();
});

after(async () => {
  if (app) await invoke(app.session, 'computer_channel_stop', {}).catch(() => {});
  await app?.close();
  await server?.close();
  stopSilence?.();
});

test('a message nested 200,000 levels is answered and the recording beside it keeps recording', async () => {
  const meeting = await ok('meetings_start', { title: 'Reunião com mensagem hostil' });
  const startedAt = Date.now();
  await settle(1500);

  peer.sendText(`{"id":"fundo","tool":"window.list","args":{"x":${'['.repeat(DEPTH)}${']'.repeat(DEPTH)}}}`);
  const answer = JSON.parse(await peer.nextText({ timeoutMs: 15_000 }));
  assert.deepEqual(answer, {
    id: 'fundo',
    ok: false,
    error: { code: 'invalid_arguments', message: 'A mensagem do canal passa de 512 níveis de aninhamento; nada foi executado.' },
  });
  const next = await peer.request('window.list', {}, { id: 'depois' });
  assert.equal(next.answer.id, 'depois');
  assert.equal((await ok('meetings_status', {})).activeId, meeting.id);
  // Segment times count the frames captured, which lag the wall clock on a loaded machine:
  // what was heard after the message is told by what the library held before the voice.
  const spoken = async () => (await ok('meetings_get', { meetingId: meeting.id })).segments.filter((segment) => segment.speakerKey === 'eu');
  assert.deepEqual(await spoken(), [], 'only silence before the voice');

  await run('paplay', ['-d', 'micfeed', voice]);
  await settle(2500); // the tracker closes an utterance after 1.5 s of quiet
  await ok('meetings_stop', {});
  const elapsedMs = Date.now() - startedAt;

  const record = await ok('meetings_get', { meetingId: meeting.id });
  assert.ok(Math.abs(record.meeting.durationMs - elapsedMs) < 1500, `${record.meeting.durationMs} ms recorded in ${elapsedMs} ms`);
  assert.equal((await spoken()).length, 1, JSON.stringify(record.segments));
});

// Recording a meeting in the real application: a voice on the microphone and another on the
// system audio become "eu" and "remoto" segments, the stereo file keeps them on their own
// channels, and a recording cut off by a crash is recovered at the next start.
// Needs a sound server: scripts/test-env --pulse (sink "micfeed" feeds the default source).
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { appBinary, eventually, invoke, startApp } from './lib/app.mjs';
import { findDescendantRunning } from './lib/proc.mjs';
import { startSilence } from './lib/sound.mjs';

const run = promisify(execFile);
const workFolder = process.env.NORVALESK_TEST_RUN;
const appEnv = { NORVALESK_MEETINGS_DEV_ENGINE: '1' };

const HEADER_BYTES = 68;
const FRAME_BYTES = 8;
const RATE = 48000;
const BLOCK_MS = 500;

const voices = {
  a: {
    file: path.join(workFolder, 'voz-a.wav'),
    text: 'Bom dia, doutora. Vamos revisar a petição inicial e os prazos do processo trabalhista desta semana.',
  },
  b: {
    file: path.join(workFolder, 'voz-b.wav'),
    text: 'Perfeito. O cliente enviou os documentos ontem e a audiência de conciliação ficou marcada para sexta.',
  },
};

function wavSeconds(file) {
  // espeak-ng writes a plain 44-byte header, 16-bit mono.
  const bytes = statSync(file).size - 44;
  const rate = readFileSync(file).readUInt32LE(24);
  return bytes / 2 / rate;
}

function readMeetingWav(file) {
  const data = readFileSync(file);
  return {
    size: data.length,
    riff: data.toString('latin1', 0, 4),
    riffSize: data.readUInt32LE(4),
    wave: data.toString('latin1', 8, 12),
    format: data.readUInt16LE(20),
    channels: data.readUInt16LE(22),
    rate: data.readUInt32LE(24),
    bitsPerSample: data.readUInt16LE(34),
    subFormat: data.subarray(44, 60).toString('hex'),
    dataId: data.toString('latin1', 60, 64),
    dataSize: data.readUInt32LE(64),
    // dBFS of one channel over [fromMs, toMs) of the recording.
    level(channel, fromMs, toMs) {
      const frames = Math.floor((data.length - HEADER_BYTES) / FRAME_BYTES);
      const first = Math.min(frames, Math.floor((fromMs * RATE) / 1000));
      const last = Math.min(frames, Math.floor((toMs * RATE) / 1000));
      let sum = 0;
      for (let frame = first; frame < last; frame++) {
        const sample = data.readFloatLE(HEADER_BYTES + frame * FRAME_BYTES + channel * 4);
        sum += sample * sample;
      }
      const rms = last > first ? Math.sqrt(sum / (last - first)) : 0;
      return rms > 1e-9 ? 20 * Math.log10(rms) : -180;
    },
  };
}

async function ok(session, command, args) {
  const answer = await invoke(session, command, args);
  assert.equal(answer.ok, true, `${command} failed: ${JSON.stringify(answer)}`);
  return answer.value;
}

// Keeps every meetings event the page receives in window.__meetingEvents.
function recordEvents(session) {
  return session.executeAsync(
    `const done = arguments[0];
     window.__meetingEvents = [];
     const names = ['meetings://partial', 'meetings://utterance', 'meetings://state'];
     Promise.all(names.map((name) => window.__NORVALESK__.listen(name, (event) => {
       window.__meetingEvents.push({ event: event.event, payload: event.payload });
     }))).then(() => done(true), (error) => done(String(error)));`,
  );
}

const seenEvents = (session) => session.execute('return window.__meetingEvents');

before(async () => {
  for (const voice of Object.values(voices)) {
    await run('espeak-ng', ['-v', 'pt-br', '-w', voice.file, voice.text]);
    voice.seconds = wavSeconds(voice.file);
  }
});

describe('recording a meeting with a voice on each side', () => {
  let app;
  let session;
  let stopSilence;
  let meeting;
  let events;
  let record;

  before(async () => {
    stopSilence = startSilence();
    app = await startApp({ env: appEnv });
    session = app.session;
    assert.equal(await recordEvents(session), true);
  });
  after(async () => {
    await app?.close();
    stopSilence?.();
  });

  test('the page sees partials, one utterance per voice and the processing state', async () => {
    meeting = await ok(session, 'meetings_start', { title: 'Reunião de teste' });
    assert.equal(meeting.status, 'recording');
    const utterances = async () =>
      (await seenEvents(session)).filter((event) => event.event === 'meetings://utterance');

    await run('paplay', ['-d', 'micfeed', voices.a.file]);
    // The tracker closes an utterance after 1.5 s of quiet: wait for it rather than for a clock.
    await eventually(async () => (await utterances()).length >= 1, { timeoutMs: 15_000, what: "voice A's utterance" });
    await run('paplay', [voices.b.file]);
    await eventually(async () => (await utterances()).length >= 2, { timeoutMs: 15_000, what: "voice B's utterance" });

    const stopped = await ok(session, 'meetings_stop', {});
    assert.equal(stopped?.id, meeting.id);
    events = await eventually(
      async () => {
        const all = await seenEvents(session);
        return all.some((event) => event.event === 'meetings://state') && all;
      },
      { timeoutMs: 10_000, what: 'the state event' },
    );

    const states = events.filter((event) => event.event === 'meetings://state');
    assert.deepEqual(states.map((event) => event.payload), [{ meetingId: meeting.id, state: 'processing', detail: null }]);

    const spoken = events.filter((event) => event.event === 'meetings://utterance').map((event) => event.payload);
    assert.equal(spoken.length, 2, JSON.stringify(spoken));
    assert.deepEqual(
      spoken.map((utterance) => [utterance.meetingId, utterance.speakerKey, utterance.uncertain]),
      [
        [meeting.id, 'eu', false],
        [meeting.id, 'remoto', false],
      ],
    );
    for (const utterance of spoken) assert.ok(utterance.text.length > 0);

    // Each voice lasts well over 2 s of loud blocks with both sides delivering silence or speech.
    assert.ok(voices.a.seconds > 3 && voices.b.seconds > 3, JSON.stringify(voices));
    const partials = events.filter((event) => event.event === 'meetings://partial').map((event) => event.payload);
    assert.ok(partials.length >= 2, `partials: ${JSON.stringify(partials)}`);
    const lastUtteranceEnd = spoken[1].tEndMs;
    for (const partial of partials) {
      assert.equal(partial.meetingId, meeting.id);
      assert.ok(partial.text.length > 0);
      assert.ok(partial.tMs < lastUtteranceEnd, `partial at ${partial.tMs} ms after the last speech`);
    }
    const tMs = partials.map((partial) => partial.tMs);
    assert.deepEqual(tMs, [...tMs].sort((x, y) => x - y));
  });

  test('the library holds an "eu" and a "remoto" segment at the voices\' times', async () => {
    assert.ok(meeting, 'the recording did not run');
    record = await ok(session, 'meetings_get', { meetingId: meeting.id });
    assert.equal(record.meeting.status, 'processing');
    assert.equal(record.meeting.systemAudioMissing, false);
    const segments = record.segments;
    assert.deepEqual(
      segments.map((segment) => [segment.speakerKey, segment.channel, segment.uncertain]),
      [
        ['eu', 'mic', false],
        ['remoto', 'system', false],
      ],
    );
    const [a, b] = segments;
    assert.ok(a.tStartMs < a.tEndMs && a.tEndMs <= b.tStartMs && b.tStartMs < b.tEndMs, JSON.stringify(segments));
    assert.ok(b.tEndMs <= record.meeting.durationMs);
    // B only plays once A's utterance has closed, which takes about 1.5 s of quiet (blocks
    // hold what the sinks delivered, so not exactly 500 ms each).
    assert.ok(b.tStartMs - a.tEndMs >= 1000, JSON.stringify(segments));
    for (const [segment, voice] of [
      [a, voices.a],
      [b, voices.b],
    ]) {
      const spokenMs = voice.seconds * 1000;
      const lasted = segment.tEndMs - segment.tStartMs;
      assert.ok(lasted > spokenMs - 1500 && lasted < spokenMs + 1500, `${lasted} ms for ${spokenMs} ms of speech`);
    }
  });

  test('the stereo file keeps the microphone left and the system audio right', async () => {
    assert.ok(record, 'no meeting record');
    const file = path.join(process.env.XDG_DATA_HOME, 'com.norvalesk.desktop', 'meetings', 'audio', `${meeting.id}.wav`);
    assert.equal(record.meeting.audioPath, file);
    const wav = readMeetingWav(file);
    assert.deepEqual(
      [wav.riff, wav.wave, wav.format, wav.channels, wav.rate, wav.bitsPerSample, wav.subFormat, wav.dataId],
      ['RIFF', 'WAVE', 0xfffe, 2, 48000, 32, '0300000000001000800000aa00389b71', 'data'],
    );
    assert.equal(wav.dataSize, wav.size - HEADER_BYTES);
    assert.equal(wav.riffSize, wav.size - 8);
    assert.equal(wav.dataSize % FRAME_BYTES, 0);
    assert.equal(record.meeting.durationMs, Math.floor(((wav.dataSize / FRAME_BYTES) * 1000) / RATE));

    const [a, b] = record.segments;
    const levels = {
      aLeft: wav.level(0, a.tStartMs, a.tEndMs),
      aRight: wav.level(1, a.tStartMs, a.tEndMs),
      bLeft: wav.level(0, b.tStartMs, b.tEndMs),
      bRight: wav.level(1, b.tStartMs, b.tEndMs),
    };
    const detail = JSON.stringify(levels);
    assert.ok(levels.aLeft > -40, detail);
    assert.ok(levels.bRight > -40, detail);
    assert.ok(levels.aRight < -80, detail);
    assert.ok(levels.bLeft < -80, detail);
  });
});

describe('a recording cut off by a crash', () => {
  let stopSilence;
  let app;

  before(() => {
    stopSilence = startSilence();
  });
  after(async () => {
    await app?.close();
    stopSilence?.();
  });

  test('is listed as recovered with the duration of the audio that reached the disk', async () => {
    app = await startApp({ env: appEnv });
    const meeting = await ok(app.session, 'meetings_start', { title: 'Interrompida' });
    const file = meeting.audioPath;
    const speaking = run('paplay', ['-d', 'micfeed', voices.a.file]);
    // About two seconds of audio on disk, written through the recorder's buffer.
    await eventually(() => existsSync(file) && statSync(file).size >= HEADER_BYTES + 2 * RATE * FRAME_BYTES, {
      timeoutMs: 15_000,
      what: 'two seconds of audio in the file',
    });
    const pid = findDescendantRunning(app.driver.pid, appBinary());
    assert.ok(pid, 'the application process was not found');
    process.kill(pid, 'SIGKILL');
    await eventually(() => !existsSync(`/proc/${pid}`) || readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z '), {
      timeoutMs: 5000,
      what: 'the killed application to end',
    });
    await speaking;
    await app.close();
    app = undefined;

    const cut = readMeetingWav(file);
    assert.deepEqual([cut.riffSize, cut.dataSize], [0, 0], 'the header of a recording still running has no sizes');
    const reached = cut.size - HEADER_BYTES;

    app = await startApp({ env: appEnv });
    const listed = await ok(app.session, 'meetings_list', {});
    const found = listed.find((entry) => entry.id === meeting.id);
    assert.ok(found, JSON.stringify(listed));
    assert.equal(found.status, 'recovered');
    const expectedMs = (reached / FRAME_BYTES / RATE) * 1000;
    assert.ok(Math.abs(found.durationMs - expectedMs) <= BLOCK_MS, `${found.durationMs} ms for ${expectedMs} ms on disk`);
    assert.ok(found.durationMs >= 1900, `${found.durationMs} ms`);

    const repaired = readMeetingWav(file);
    assert.equal(repaired.size, cut.size);
    assert.deepEqual([repaired.riffSize, repaired.dataSize], [cut.size - 8, reached]);
    assert.deepEqual([repaired.channels, repaired.rate, repaired.format], [2, 48000, 0xfffe]);
  });
});

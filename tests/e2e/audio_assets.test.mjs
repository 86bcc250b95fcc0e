// Recordings reach the pages' <audio> elements through convertFileSrc, and only recordings:
// nothing outside $APPDATA/meetings/audio is served, however the path is spelled.
// Needs a sound server for playback: scripts/test-env --pulse.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdir, readFile, symlink, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { appDataDir, startApp } from './lib/app.mjs';

const meetings = path.join(appDataDir(), 'meetings');
const audio = path.join(meetings, 'audio');
const recording = path.join(audio, 'reuniao-1.wav');
const nested = path.join(audio, '2024', 'reuniao-2.wav');
// Real WAV files outside the scope: were any of them served, the <audio> element would play it.
const outside = path.join(meetings, 'fora.wav');
const sibling = path.join(meetings, 'audio-evil', 'x.wav');

function makeWav(file, seconds) {
  execFileSync('sox', ['-n', '-r', '16000', '-c', '1', '-b', '16', file, 'synth', String(seconds), 'sine', '440']);
}

// How the <audio> element fares with an address: its duration once it has metadata, or the error.
const loadInAudio = `
  const [src, done] = arguments;
  const element = new Audio();
  const timer = setTimeout(() => done({ outcome: 'neither' }), 8000);
  element.addEventListener('loadedmetadata', () => { clearTimeout(timer); done({ outcome: 'metadata', duration: element.duration }); });
  element.addEventListener('error', () => { clearTimeout(timer); done({ outcome: 'error', code: element.error && element.error.code }); });
  element.src = src;`;

const PLAYBACK_LIMIT_MS = 90_000;

describe('recordings through convertFileSrc', () => {
  let app;
  let session;
  const url = (file) => session.execute('return window.__NORVALESK__.convertFileSrc(arguments[0])', file);

  before(async () => {
    await mkdir(path.dirname(nested), { recursive: true });
    await mkdir(path.dirname(sibling), { recursive: true });
    // Long enough that a page starved for a second or two under load still seeks forward.
    makeWav(recording, 8);
    makeWav(nested, 1);
    makeWav(outside, 1);
    makeWav(sibling, 1);
    await symlink(outside, path.join(audio, 'atalho.wav'));
    await symlink('..', path.join(audio, 'acima'));
    app = await startApp();
    session = app.session;
  });
  after(async () => {
    await app?.close();
  });

  test('an <audio> element plays a recording and seeks in it', async () => {
    // Playback needs a gesture from the person, as in the meetings view: a real click starts it.
    await session.execute(
      `const [src] = arguments;
       const element = new Audio(src);
       const button = document.createElement('button');
       button.id = 'play-test';
       button.textContent = 'tocar';
       button.style.cssText = 'position:fixed;left:0;top:0;width:160px;height:60px;z-index:2147483647';
       document.body.append(button);
       // What happened when, for a run that times out on a loaded machine.
       const stages = [];
       let clickedAt = performance.now();
       const stage = (name) => stages.push(name + ' ' + Math.round(performance.now() - clickedAt) + ' ms');
       window.__playback = new Promise((resolve) => {
         const fail = (why) => resolve({ failed: why, code: element.error && element.error.code, stages: stages.join(', ') });
         const timer = setTimeout(() => fail('time-out at ' + element.currentTime), PLAYBACK_LIMIT_MS);
         element.addEventListener('error', () => fail('error'));
         const waitFor = (test) => new Promise((done) => {
           const tick = () => (test() ? done() : setTimeout(tick, 20));
           tick();
         });
         button.addEventListener('click', async () => {
           clickedAt = performance.now();
           try { await element.play(); } catch (error) { return fail('play: ' + error); }
           stage('playing');
           const duration = element.duration;
           const seekableEnd = element.seekable.length ? element.seekable.end(0) : 0;
           await waitFor(() => element.currentTime > 0.2);
           const played = element.currentTime;
           stage('past 0.2 s');
           element.currentTime = 6;
           await new Promise((seeked) => element.addEventListener('seeked', seeked, { once: true }));
           stage('seeked');
           const afterSeek = element.currentTime;
           // GStreamer reports no position between a seek in a WAV and its end; the end
           // arriving about 2 s later (not 6) shows that playback went on from the new position.
           const seekedAt = performance.now();
           if (!element.ended) await new Promise((ended) => element.addEventListener('ended', ended, { once: true }));
           clearTimeout(timer);
           resolve({ duration, seekableEnd, played, afterSeek, toEnd: (performance.now() - seekedAt) / 1000 });
         });
       });`.replace('PLAYBACK_LIMIT_MS', String(PLAYBACK_LIMIT_MS)),
      await url(recording),
    );
    await session.clickElement(await session.findElement('#play-test'));
    // A media pipeline started on a loaded machine may take tens of seconds to play.
    await session.setTimeouts({ script: PLAYBACK_LIMIT_MS + 10_000 });
    const result = await session.executeAsync('window.__playback.then(arguments[0])');
    await session.setTimeouts({ script: 30_000 });
    assert.equal(result.failed, undefined, JSON.stringify(result));
    assert.ok(Math.abs(result.duration - 8) < 0.05, `duration ${result.duration}`);
    assert.ok(Math.abs(result.seekableEnd - 8) < 0.05, `seekable to ${result.seekableEnd}`);
    assert.ok(result.played > 0.2 && result.played < 6, `played to ${result.played}`);
    assert.ok(result.afterSeek >= 5.95 && result.afterSeek < 6.5, `after the seek at ${result.afterSeek}`);
    assert.ok(result.toEnd > 1 && result.toEnd < 4.5, `${result.toEnd} s from the seek to the end`);
  });

  test('a recording in a folder below the audio folder loads too', async () => {
    const result = await session.executeAsync(loadInAudio, await url(nested));
    assert.equal(result.outcome, 'metadata');
    assert.ok(Math.abs(result.duration - 1) < 0.05, `duration ${result.duration}`);
  });

  // Each address names a file outside the scope; each would play if it were served.
  async function escapes() {
    const good = await url(recording);
    const base = good.slice(0, good.lastIndexOf('/') + 1);
    const token = base.split('/').at(-2);
    return [
      ['dot-dot, encoded separators', await url(`${audio}/../fora.wav`)],
      ['dot-dot in an encoded segment', `${base}${encodeURIComponent(audio)}%2F..%2Ffora.wav`],
      ['plain separators', `${base}${audio.slice(1)}/../fora.wav`],
      ['plain separators, dots encoded', `${base}${audio.slice(1)}/%2E%2E/fora.wav`],
      ['sibling folder sharing the prefix', await url(sibling)],
      ['symlink to a file outside', await url(path.join(audio, 'atalho.wav'))],
      ['symlinked folder leading out', await url(path.join(audio, 'acima', 'fora.wav'))],
      ['the meetings database', await url(path.join(meetings, 'meetings.db'))],
      ['the audio folder itself', await url(audio)],
      ['relative path', await url('audio/reuniao-1.wav')],
      ['another token', good.replace(token, '0'.repeat(token.length))],
      ['no token', good.replace(`/${token}/`, '/')],
    ];
  }

  test('an <audio> element gets nothing outside the audio folder', async () => {
    for (const [what, address] of await escapes()) {
      const result = await session.executeAsync(loadInAudio, address);
      assert.equal(result.outcome, 'error', `${what}: ${address} gave ${JSON.stringify(result)}`);
    }
  });

  test('fetching the addresses directly serves the recording only', async () => {
    const expected = await readFile(recording);
    const good = await fetch(await url(recording));
    assert.equal(good.status, 200);
    assert.ok(expected.equals(Buffer.from(await good.arrayBuffer())), 'the whole file');
    const ranged = await fetch(await url(recording), { headers: { range: 'bytes=44-1043' } });
    assert.equal(ranged.status, 206);
    assert.ok(expected.subarray(44, 1044).equals(Buffer.from(await ranged.arrayBuffer())), 'the asked range');

    const secrets = [await readFile(outside), await readFile(sibling)];
    for (const [what, address] of await escapes()) {
      const response = await fetch(address);
      const body = Buffer.from(await response.arrayBuffer());
      assert.ok(response.status >= 400 && response.status < 500, `${what}: status ${response.status}`);
      for (const secret of secrets) assert.ok(!body.includes(secret.subarray(44, 300)), `${what}: body leaks a file`);
    }
  });
});

// A long meeting in the real program (development identity and speech engine, stand-in service):
// a recording started from the live panel over "Reuniões", with speech played into the microphone
// and into the system audio in turns, for `--minutes` (30 by default). Reports:
//   - the program's resident memory at the start and every `--every` minutes (target: at most
//     10 MB of growth after the first 5 minutes),
//   - the samples in the recording's file against the wall-clock time it ran (target: within 0.1 %),
//   - whether every utterance played is in the library, on its side,
//   - the page's web process (resident memory, the DOM it holds) with the live panel open,
//   - the CPU share of the program and of its recorder thread over the recording.
//
//   node bench/meetings_soak.mjs --app build/norvalesk_dev_identity [--minutes 30] [--every 5]
// Run inside scripts/test-env --pulse (a private HOME and sound server), as bench/soak does.
import { execFile, spawn } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { parseArgs } from 'node:util';

import { spawnStandIn } from '../tests/service/harness.mjs';
import { invoke, waitForBridge } from '../tests/e2e/lib/app.mjs';
import { startSilence } from '../tests/e2e/lib/sound.mjs';
import { launch } from '../tests/e2e/lib/webdriver.mjs';
import { COMPLETED_PROFILE } from '../tests/e2e/lib/workspace.mjs';
import { findDescendantRunning } from './lib/measure.mjs';
import { LINES, openMeetingsView, startFromLivePanel, until } from './lib/meetings-page.mjs';
import { commOf, processCpuMs, threadCpuMs, webProcesses } from './lib/processes.mjs';

const run = promisify(execFile);
const { values: options } = parseArgs({
  options: {
    app: { type: 'string' },
    minutes: { type: 'string', default: '30' },
    every: { type: 'string', default: '5' },
  },
});
if (!options.app) {
  console.error('usage: node bench/meetings_soak.mjs --app PATH [--minutes 30] [--every 5]');
  process.exit(2);
}
const minutes = Number(options.minutes);
const everyMinutes = Number(options.every);
const TARGET_GROWTH_MB = 10;
const TARGET_DRIFT = 0.001;
const RATE = 48000;
const FRAME_BYTES = 8;
const HEADER_BYTES = 68;
// The tracker closes an utterance after 1.5 s of quiet; a turn waits longer than that.
const QUIET_MS = 2500;
const workFolder = process.env.NORVALESK_TEST_RUN;
if (!workFolder) {
  console.error('meetings soak: run inside scripts/test-env --pulse');
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const bounded = (promise, ms) => Promise.race([promise.catch(() => {}), sleep(ms)]);
const mb = (kb) => kb / 1024;

function statusKb(pid, field) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((entry) => entry.startsWith(`${field}:`));
  return line ? Number(line.split(/\s+/)[1]) : NaN;
}

// The recorder's own threads: "meeting-recorder-<id>", cut to the 15 bytes a thread name holds.
function recorderThreads(pid) {
  return readdirSync(`/proc/${pid}/task`).filter((tid) => commOf(`${pid}/task/${tid}`).startsWith('meeting-record'));
}

// Every thread's CPU time by name (threads of one name summed).
function threadsCpuMs(pid) {
  const byName = new Map();
  for (const tid of readdirSync(`/proc/${pid}/task`)) {
    try {
      const name = commOf(`${pid}/task/${tid}`);
      byName.set(name, (byName.get(name) ?? 0) + threadCpuMs(pid, tid));
    } catch {
      // ended meanwhile
    }
  }
  return byName;
}

function recorderCpuMs(pid) {
  let total = 0;
  for (const tid of recorderThreads(pid)) {
    try {
      total += threadCpuMs(pid, tid);
    } catch {
      // ended meanwhile
    }
  }
  return total;
}

// The page's web process: the biggest of the program's web processes.
function pageProcess(appPid) {
  let best = null;
  for (const pid of webProcesses(appPid)) {
    const rss = statusKb(pid, 'VmRSS');
    if (!best || rss > best.rss) best = { pid, rss };
  }
  return best;
}

// The first capture stream of a fresh sound server loses about a second: read both sides once first.
async function warmUp() {
  const reads = ['vmic', 'spk.monitor'].map((device) =>
    new Promise((resolve) => {
      const reader = spawn('pacat', ['-r', '-d', device, '--format=s16le', '--rate=16000', '--channels=1'], { stdio: ['ignore', 'ignore', 'ignore'] });
      setTimeout(() => reader.kill('SIGTERM'), 1500);
      reader.on('exit', resolve);
    }));
  await Promise.all(reads);
}

const voices = [];
for (const [index, text] of LINES.entries()) {
  const file = path.join(workFolder, `soak-${index}.wav`);
  await run('espeak-ng', ['-v', 'pt-br', '-w', file, text]);
  voices.push(file);
}

let standIn;
let app;
let stopSilence;
let failure = null;
const samples = [];
const played = { mic: 0, system: 0 };
const figures = {};

try {
  await warmUp();
  stopSilence = startSilence();
  standIn = await spawnStandIn();
  await standIn.patchState({ profile: COMPLETED_PROFILE });
  app = await launch({ binary: options.app, args: ['--automation'], scriptTimeoutMs: 60_000, env: { ...process.env, NORVALESK_MEETINGS_DEV_ENGINE: '1' } });
  const session = app.session;
  await waitForBridge(session, { timeoutMs: 30_000 });
  const appPid = findDescendantRunning(app.driver.pid, options.app);
  if (!appPid) throw new Error('the program process was not found');
  await openMeetingsView(session, standIn);
  await until(session, 'return !!document.querySelector(\'main ul[aria-label="Reuniões gravadas"]\') || document.body.textContent.includes("Nenhuma reunião")', 'the meetings view');

  // Every utterance event the page receives, counted in the page.
  await session.executeAsync(
    `const done = arguments[0];
     window.__soak = { utterances: 0, partials: 0 };
     Promise.all([
       window.__NORVALESK__.listen('meetings://utterance', () => { window.__soak.utterances += 1; }),
       window.__NORVALESK__.listen('meetings://partial', () => { window.__soak.partials += 1; }),
     ]).then(() => done(true), (error) => done(String(error)));`,
  );

  // The recording starts after the press and before the first status that names it.
  const startClicked = Date.now();
  const { meetingId, startSeen } = await startFromLivePanel(session, async () => {
    for (;;) {
      const status = await invoke(session, 'meetings_status', {});
      if (status.value?.activeId) return { meetingId: status.value.activeId, startSeen: Date.now() };
      if (Date.now() - startClicked > 30_000) throw new Error(`no active recording: ${JSON.stringify(status)}`);
      await sleep(20);
    }
  });

  const sample = async (label) => {
    const page = pageProcess(appPid);
    const elements = await session.execute("return document.getElementsByTagName('*').length");
    samples.push({
      threads: threadsCpuMs(appPid),
      elements,
      label,
      at: Date.now(),
      rssKb: statusKb(appPid, 'VmRSS'),
      cpuMs: processCpuMs(appPid),
      recorderMs: recorderCpuMs(appPid),
      pageRssKb: page?.rss ?? NaN,
    });
  };
  await sample('start');
  const endAt = startSeen + minutes * 60_000;
  let nextSample = startSeen + everyMinutes * 60_000;
  let turn = 0;
  while (Date.now() < endAt) {
    const side = turn % 2 === 0 ? 'mic' : 'system';
    const voice = voices[Math.floor(turn / 2) % voices.length];
    await run('paplay', side === 'mic' ? ['-d', 'micfeed', voice] : [voice]);
    played[side] += 1;
    turn += 1;
    await sleep(QUIET_MS);
    if (Date.now() >= nextSample) {
      await sample(`${((Date.now() - startSeen) / 60_000).toFixed(1)} min`);
      nextSample += everyMinutes * 60_000;
    }
  }
  // The last utterance closes after its quiet, before the stop.
  await sleep(QUIET_MS);
  await sample('end');
  figures.page = await session.execute(
    `const panel = document.querySelectorAll('div[role="dialog"] [aria-label="Transcrição ao vivo"] [role="listitem"]');
     const last = panel[panel.length - 1];
     return { nodes: document.getElementsByTagName('*').length, drawn: panel.length,
              lines: last ? Number(last.getAttribute('aria-setsize')) : 0, seen: window.__soak };`,
  );
  const stopAsked = Date.now();
  const stopped = await invoke(session, 'meetings_stop', {});
  const stopAnswered = Date.now();
  if (!stopped.ok) throw new Error(`meetings_stop: ${JSON.stringify(stopped)}`);
  const record = await invoke(session, 'meetings_get', { meetingId });
  if (!record.ok) throw new Error(`meetings_get: ${JSON.stringify(record)}`);
  const meeting = record.value.meeting;
  const bytes = statSync(meeting.audioPath).size - HEADER_BYTES;
  const bySide = { mic: 0, system: 0 };
  for (const segment of record.value.segments) bySide[segment.channel] = (bySide[segment.channel] ?? 0) + 1;
  figures.library = { bySide, uncertain: record.value.segments.filter((segment) => segment.uncertain).length, status: meeting.status };
  figures.file = {
    seconds: bytes / FRAME_BYTES / RATE,
    // The bench's own clock, from the click to the stop's answer and from the start seen to the stop asked.
    longestWall: (stopAnswered - startClicked) / 1000,
    shortestWall: (stopAsked - startSeen) / 1000,
    recorded: (Date.parse(meeting.endedAt) - Date.parse(meeting.startedAt)) / 1000,
    durationMs: meeting.durationMs,
  };
} catch (error) {
  failure = error;
} finally {
  const output = app?.driver?.output ?? '';
  if (app) await bounded(app.close(), 15_000);
  if (standIn) await bounded(standIn.stop(), 5000);
  stopSilence?.();
  if (failure) {
    console.error(`meetings soak: ${failure.stack ?? failure}`);
    if (output) console.error(`--- driver and app output (tail) ---\n${output.slice(-3000)}`);
  }
}
if (failure) process.exit(1);

const verdict = (ok) => (ok ? 'met' : 'NOT met');
const first = samples[0];
const last = samples[samples.length - 1];
console.log(`meetings soak: ${minutes} min recording, speech in turns (${played.mic} on the microphone, ${played.system} on the system audio)`);
console.log('  at        program RSS   page process RSS   page elements   program CPU (interval)   recorder thread CPU (interval)');
for (const [index, entry] of samples.entries()) {
  const previous = samples[Math.max(0, index - 1)];
  const wall = Math.max(1, entry.at - previous.at);
  const share = (ms) => (index === 0 ? '     -' : `${((ms / wall) * 100).toFixed(2).padStart(5)} %`);
  console.log(
    `  ${entry.label.padEnd(8)}  ${mb(entry.rssKb).toFixed(1).padStart(8)} MB   ${mb(entry.pageRssKb).toFixed(1).padStart(12)} MB   ${String(entry.elements).padStart(13)}   ` +
      `${share(entry.cpuMs - previous.cpuMs).padStart(22)}   ${share(entry.recorderMs - previous.recorderMs).padStart(28)}`,
  );
}
// Growth after the first interval: from the sample at `every` minutes to the end.
const settled = samples.length > 2 ? samples[1] : first;
const growthMb = mb(last.rssKb - settled.rssKb);
console.log(`  resident memory growth after the first ${everyMinutes} min: ${growthMb.toFixed(1)} MB (target <= ${TARGET_GROWTH_MB} MB: ${verdict(growthMb <= TARGET_GROWTH_MB)}); from the start: ${mb(last.rssKb - first.rssKb).toFixed(1)} MB`);
const wallMs = last.at - first.at;
console.log(
  `  CPU share over the recording: program ${(((last.cpuMs - first.cpuMs) / wallMs) * 100).toFixed(2)} % of one core, ` +
    `recorder thread ${(((last.recorderMs - first.recorderMs) / wallMs) * 100).toFixed(2)} %`,
);
const busiest = [...last.threads]
  .map(([name, ms]) => [name, ms - (first.threads.get(name) ?? 0)])
  .sort((a, b) => b[1] - a[1])
  .slice(0, 5)
  .map(([name, ms]) => `${name} ${((ms / wallMs) * 100).toFixed(2)} %`);
console.log(`  the program's busiest threads over the recording: ${busiest.join(', ')}`);
const { seconds, longestWall, shortestWall, recorded, durationMs } = figures.file;
const drift = (wall) => (seconds - wall) / wall;
const within = Math.abs(drift(recorded)) <= TARGET_DRIFT || (seconds >= shortestWall * (1 - TARGET_DRIFT) && seconds <= longestWall * (1 + TARGET_DRIFT));
console.log(
  `  samples in the file: ${seconds.toFixed(3)} s (durationMs ${durationMs}); the program's own start to end ${recorded.toFixed(3)} s ` +
    `(${(drift(recorded) * 100).toFixed(3)} %); the bench's clock ${shortestWall.toFixed(3)}–${longestWall.toFixed(3)} s ` +
    `(${(drift(longestWall) * 100).toFixed(3)} % to ${(drift(shortestWall) * 100).toFixed(3)} %; target within ${TARGET_DRIFT * 100} %: ${verdict(within)})`,
);
const { bySide, uncertain, status } = figures.library;
const everyOne = bySide.mic === played.mic && bySide.system === played.system;
console.log(
  `  the library (${status}): ${bySide.mic} microphone and ${bySide.system} system-audio segments for ${played.mic} and ${played.system} played, ` +
    `${uncertain} uncertain (every utterance: ${verdict(everyOne)}); the page heard ${figures.page.seen.utterances} utterances and ${figures.page.seen.partials} partials`,
);
console.log(
  `  the page with the live panel open: web process ${mb(last.pageRssKb).toFixed(1)} MB resident (${mb(last.pageRssKb - first.pageRssKb).toFixed(1)} MB more than at the start), ` +
    `${figures.page.nodes} elements, ${figures.page.lines} lines in the panel of which ${figures.page.drawn} drawn`,
);
process.exit(0);

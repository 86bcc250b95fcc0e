// The meetings view in the real workspace (development identity, stand-in service):
// 1. a meeting of 5,000 segments, seeded into the meetings database between a first start of the
//    app (which creates it) and a second: the time from the click on it in the list to the first
//    task after the frame that shows its transcript (the rows near the box's viewport; the rest
//    are drawn as they scroll into view), and, with it open, the time from
//    "Associar" (a list change: the list is read again) to the frame that shows
//    the new case row. Target: at most 250 ms each.
// 2. while a recording runs (started from the live panel, the panel open over "Reuniões"), the
//    main-thread CPU time of the WebKit web process per live utterance. Utterances are handed to
//    the bridge's delivery function, the one the shell's event emission evaluates, 20 ms apart;
//    the same loop delivering an event nobody listens to is the baseline. Target: at most twice the
//    engine's own cost for the same two boxes, the "boxes" figure of bench/engine_frame_floor.mjs
//    measured in the same run (--engine-floor FILE, the file its --figures wrote); without it the
//    figure is printed alone.
//
//   node bench/workspace_meetings.mjs --app build/norvalesk_dev_identity [--segments 5000] [--runs 7] [--utterances 600]
//        [--engine-floor FILE]
//        [--renderer shm|dmabuf]   (by default the one the program takes on this machine)
// Run inside scripts/test-env --pulse (a private HOME, so the seeded database is the run's own).
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { spawnStandIn } from '../tests/service/harness.mjs';
import { appDataDir, invoke, waitForBridge } from '../tests/e2e/lib/app.mjs';
import { launch } from '../tests/e2e/lib/webdriver.mjs';
import { COMPLETED_PROFILE, PILOT_CASE } from '../tests/e2e/lib/workspace.mjs';
import { findDescendantRunning, median, percentile } from './lib/measure.mjs';
import { LINES, openMeetingsView, startFromLivePanel, until } from './lib/meetings-page.mjs';
import { cpuDelta, cpuSnapshot } from './lib/processes.mjs';
import { chosenRenderers, PROGRAMS_CHOICE, RENDERERS, rendererEnv } from './lib/renderer.mjs';

const { values: options } = parseArgs({
  options: {
    app: { type: 'string' },
    segments: { type: 'string', default: '5000' },
    runs: { type: 'string', default: '7' },
    utterances: { type: 'string', default: '600' },
    renderer: { type: 'string', default: PROGRAMS_CHOICE },
    'engine-floor': { type: 'string' },
  },
});
if (!options.app) {
  console.error('usage: node bench/workspace_meetings.mjs --app PATH [--segments N] [--runs N] [--utterances N] [--engine-floor FILE]');
  process.exit(2);
}
const segmentCount = Number(options.segments);
const runs = Number(options.runs);
const utteranceCount = Number(options.utterances);
const [renderer] = chosenRenderers(options.renderer, { both: false });
const TARGET_OPEN_MS = 250;
const TARGET_UTTERANCE_RATIO = 2;
// The engine's own main-thread time per utterance into the same two boxes, on this renderer.
const engineFloorMs = (() => {
  if (!options['engine-floor']) return null;
  try {
    const value = JSON.parse(readFileSync(options['engine-floor'], 'utf8')).boxes?.[renderer];
    return Number.isFinite(value) && value > 0 ? value : null;
  } catch {
    return null;
  }
})();

// ---------------------------------------------------------------- seeding

const sql = (text) => `'${String(text).replaceAll("'", "''")}'`;

function seedMeetings(database) {
  const audio = path.join(path.dirname(database), 'audio');
  const rows = [];
  const meeting = (id, title, startedAt, durationMs) =>
    `INSERT INTO meetings (id, title, origin, status, started_at, ended_at, duration_ms, audio_path, mic_device) VALUES ` +
    `(${sql(id)}, ${sql(title)}, 'recorded', 'ready', ${sql(startedAt)}, ${sql(startedAt)}, ${durationMs}, ${sql(path.join(audio, `${id}.wav`))}, 'vmic');`;
  const segment = (id, i) => {
    const mic = i % 2 === 0;
    return `(${sql(id)}, ${i * 3000}, ${i * 3000 + 2600}, ${mic ? "'mic'" : "'system'"}, ${mic ? "'eu'" : "'remoto'"}, ${sql(LINES[i % LINES.length])}, ${i % 97 === 0 ? 1 : 0}, 'bench')`;
  };
  rows.push('BEGIN;');
  rows.push(meeting('bench-big', 'Audiência longa com o cliente', '2026-12-10T14:00:00Z', segmentCount * 3000));
  rows.push(meeting('bench-small', 'Alinhamento rápido', '2026-12-11T09:00:00Z', 9000));
  for (let start = 0; start < segmentCount; start += 500) {
    const chunk = [];
    for (let i = start; i < Math.min(segmentCount, start + 500); i++) chunk.push(segment('bench-big', i));
    rows.push(`INSERT INTO segments (meeting_id, t_start_ms, t_end_ms, channel, speaker_key, text, uncertain, engine) VALUES ${chunk.join(',')};`);
  }
  rows.push(`INSERT INTO segments (meeting_id, t_start_ms, t_end_ms, channel, speaker_key, text, uncertain, engine) VALUES ${[0, 1, 2].map((i) => segment('bench-small', i)).join(',')};`);
  const minutes = `# Audiência longa com o cliente\n\n${LINES.map((line) => `- ${line}`).join('\n')}\n`;
  for (const id of ['bench-big', 'bench-small']) {
    rows.push(`INSERT INTO minutes (meeting_id, version, markdown, canonical, created_at, edited) VALUES (${sql(id)}, 1, ${sql(minutes)}, 1, '2026-12-11T10:00:00Z', 0);`);
  }
  rows.push('COMMIT;');
  const script = path.join(process.env.TMPDIR ?? '/tmp', 'seed-meetings.sql');
  writeFileSync(script, rows.join('\n'));
  execFileSync('sqlite3', [database, `.read ${script}`]);
}

// ---------------------------------------------------------------- page scripts

// From an in-page click (on the first `selector` whose text includes `name`) to the first task after the frame in which `ready` (a function body)
// holds; answers milliseconds.
const timedClick = `
  const [selector, name, ready, done] = arguments;
  const test = () => {
    const found = [...document.querySelectorAll(ready.selector)];
    return ready.count !== undefined ? found.length === ready.count : found.some((e) => e.textContent.trim() === ready.text) === ready.shown;
  };
  const target = [...document.querySelectorAll(selector)].find((e) => e.textContent.includes(name));
  if (!target) return done({ error: 'no ' + selector + ' ' + name });
  const timer = setTimeout(() => { observer.disconnect(); done({ error: 'timed out' }); }, 20000);
  let t0;
  const finish = () => {
    observer.disconnect();
    const commitMs = performance.now() - t0;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => { clearTimeout(timer); done({ ms: performance.now() - t0, commitMs }); };
      channel.port2.postMessage(0);
    });
  };
  const observer = new MutationObserver(() => { if (test()) finish(); });
  observer.observe(document.querySelector('main'), { subtree: true, childList: true, characterData: true, attributes: true });
  t0 = performance.now();
  target.click();`;

// The transcript draws only the rows near its viewport: it is shown once the first row of a list
// of `count` rows is drawn.
const transcriptShown = (count) => ({
  selector: `main section[aria-label="Transcrição"] [role="listitem"][aria-posinset="1"][aria-setsize="${count}"] p`,
  count: 1,
});
const ingestShown = (shown) => ({ selector: 'main section[aria-label="Caso"] button', text: 'Ingerir na memória do caso', shown });

// React's select: the value through the native setter, then the change event it listens to.
const chooseCase = `
  const select = document.querySelector('main select[aria-label="Caso da reunião"]');
  const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
  set.call(select, arguments[0]);
  select.dispatchEvent(new Event('change', { bubbles: true }));
  return select.value === arguments[0];`;

// Delivers `count` events 20 ms apart through the bridge's own delivery function; answers the
// time spent in the delivering tasks (the rest of the CPU time is style, layout and paint, and the
// view's own render: it takes the lines a frame after the panel).
const deliverPaced = `
  const [event, ids, meetingId, first, count, lines, done] = arguments;
  let i = 0;
  let inTask = 0;
  const next = async () => {
    if (i === count) return done(inTask);
    const n = first + i;
    const t0 = performance.now();
    window.__NORVALESK__.__deliver(event, ids, {
      meetingId, tStartMs: n * 2500, tEndMs: n * 2500 + 2000, speakerKey: n % 2 ? 'remoto' : 'eu', uncertain: n % 11 === 0,
      text: lines[n % lines.length],
    });
    // After React's own microtask: the handler, the render, the commit and its effects.
    await Promise.resolve();
    inTask += performance.now() - t0;
    i += 1;
    setTimeout(next, 20);
  };
  next();`;

// ---------------------------------------------------------------- main

const bounded = (promise, ms) => Promise.race([promise.catch(() => {}), new Promise((resolve) => setTimeout(resolve, ms))]);
let standIn;
let app;
const figures = {};
let failure = null;

async function start() {
  // The development engine: a recording needs no speech model.
  app = await launch({ binary: options.app, args: ['--automation'], scriptTimeoutMs: 60_000, env: rendererEnv(renderer, { ...process.env, NORVALESK_MEETINGS_DEV_ENGINE: '1' }) });
  await waitForBridge(app.session, { timeoutMs: 30_000 });
  return app.session;
}

try {
  const database = path.join(appDataDir(), 'meetings', 'meetings.db');
  // First start: the app creates the database with its own schema.
  let session = await start();
  const listed = await invoke(session, 'meetings_list', {});
  if (!listed.ok) throw new Error(`meetings_list: ${JSON.stringify(listed)}`);
  await bounded(app.close(), 15_000);
  app = undefined;
  if (!existsSync(database)) throw new Error(`no database at ${database}`);
  seedMeetings(database);

  standIn = await spawnStandIn();
  await standIn.patchState({ profile: COMPLETED_PROFILE });
  session = await start();
  const appPid = findDescendantRunning(app.driver.pid, options.app);
  await openMeetingsView(session, standIn);
  await until(session, 'return document.querySelectorAll(\'main ul[aria-label="Reuniões gravadas"] li\').length === 2', 'the two seeded meetings listed');

  // The command alone, for reference: the detail of the big meeting through the bridge.
  const getMs = [];
  for (let i = 0; i < 3; i++) {
    getMs.push(await session.executeAsync(
      `const done = arguments[0]; const t0 = performance.now();
       window.__NORVALESK__.invoke('meetings_get', { meetingId: 'bench-big' }).then((d) => done(d.segments.length === ${segmentCount} ? performance.now() - t0 : -1));`,
    ));
  }
  figures.getMs = getMs;

  const row = 'main ul[aria-label="Reuniões gravadas"] button';
  const open = [];
  const openCommit = [];
  for (let i = 0; i < runs; i++) {
    const back = await session.executeAsync(timedClick, row, 'Alinhamento rápido', transcriptShown(3));
    if (back.error) throw new Error(`opening the small meeting: ${back.error}`);
    const result = await session.executeAsync(timedClick, row, 'Audiência longa com o cliente', transcriptShown(segmentCount));
    if (result.error) throw new Error(`opening the big meeting: ${result.error}`);
    open.push(result.ms);
    openCommit.push(result.commitMs);
  }
  figures.open = open;
  figures.openCommit = openCommit;

  await until(session, 'return document.querySelectorAll(\'main select[aria-label="Caso da reunião"] option\').length > 1', 'the case choice');
  const change = [];
  const changeCommit = [];
  for (let i = 0; i < runs; i++) {
    const linking = i % 2 === 0;
    if (!(await session.execute(chooseCase, linking ? PILOT_CASE : ''))) throw new Error('the case could not be chosen');
    const result = await session.executeAsync(timedClick, 'main section[aria-label="Caso"] button', 'Associar', ingestShown(linking));
    if (result.error) throw new Error(`"Associar": ${result.error}`);
    change.push(result.ms);
    changeCommit.push(result.commitMs);
  }
  figures.change = change;
  figures.changeCommit = changeCommit;
  const transcriptStill = await session.execute(`return document.querySelectorAll('${transcriptShown(segmentCount).selector}').length === 1`);
  if (!transcriptStill) throw new Error('the big transcript is no longer shown after the list changes');
  figures.drawnRows = await session.execute('return document.querySelectorAll(\'main section[aria-label="Transcrição"] [role="listitem"]\').length');

  // A recording from the live panel, with the panel open over "Reuniões".
  await startFromLivePanel(session);
  const status = await invoke(session, 'meetings_status', {});
  const meetingId = status.value?.activeId;
  if (!meetingId) throw new Error(`no active recording: ${JSON.stringify(status)}`);
  // Listener ids come from the shell, in order: the page's own are below the one taken here.
  const ownId = await session.executeAsync(
    `const done = arguments[0];
     window.__NORVALESK__.invoke('plugin:event|listen', { event: 'meetings://bench-none' }).then(done, (e) => done(-1));`,
  );
  if (!(Number(ownId) >= 0)) throw new Error(`no listener id from the shell: ${ownId}`);
  const ids = Array.from({ length: Number(ownId) + 1 }, (_, i) => i);
  const lines = LINES;
  await new Promise((resolve) => setTimeout(resolve, 1000));

  const windowCpu = async (event, first, count) => {
    const before = cpuSnapshot(appPid);
    const t0 = Date.now();
    const inTask = await session.executeAsync(deliverPaced, event, ids, meetingId, first, count, lines);
    const wall = Date.now() - t0;
    return { cpu: cpuDelta(before, cpuSnapshot(appPid))?.main ?? 0, wall, inTask };
  };
  const growing = Math.min(200, utteranceCount);
  const baseline = await windowCpu('meetings://bench-none', 0, utteranceCount);
  const firstPart = await windowCpu('meetings://utterance', 0, growing);
  const secondPart = utteranceCount > growing ? await windowCpu('meetings://utterance', growing, utteranceCount - growing) : null;
  // Both transcripts draw only the rows near their viewports: the rows say how many lines there are.
  const shownLines = await session.execute(
    `const rows = (selector) => document.querySelectorAll(selector + ' [role="listitem"]');
     const panel = rows('div[role="dialog"] [aria-label="Transcrição ao vivo"]');
     const last = panel[panel.length - 1];
     return [last ? Number(last.getAttribute('aria-setsize')) : 0, rows('main section[aria-label="Gravação em andamento"]').length,
             panel.length, last ? last.textContent : ''];`,
  );
  // The figures count only if the utterances reached both transcripts, the last one in view in the panel.
  if (shownLines[0] !== Math.min(200, utteranceCount)) throw new Error(`the panel holds ${shownLines[0]} lines after ${utteranceCount} utterances`);
  if (!shownLines[3].includes(lines[(utteranceCount - 1) % lines.length])) throw new Error(`the panel's last drawn line is "${shownLines[3]}"`);
  figures.live = { baseline, firstPart, secondPart, growing, shownLines };
  await invoke(session, 'meetings_stop', {});
} catch (error) {
  failure = error;
} finally {
  const output = app?.driver?.output ?? '';
  if (app) await bounded(app.close(), 15_000);
  if (standIn) await bounded(standIn.stop(), 5000);
  if (failure) {
    console.error(`workspace meetings: ${failure.stack ?? failure}`);
    if (output) console.error(`--- driver and app output (tail) ---\n${output.slice(-3000)}`);
  }
}
if (failure) process.exit(1);

const verdict = (ok) => (ok ? 'met' : 'NOT met');
const list = (values) => values.map((value) => value.toFixed(0)).join(', ');
const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
console.log(`workspace meetings (${RENDERERS[renderer].what}; load average ${load} at the end):`);
console.log(`  meetings_get of ${segmentCount} segments through the bridge: ${list(figures.getMs)} ms`);
const openMedian = median(figures.open);
console.log(
  `  opening the ${segmentCount}-segment meeting from the list to the frame that shows it: median ${openMedian.toFixed(0)} ms, ` +
    `max ${Math.max(...figures.open).toFixed(0)} ms, of which to the DOM commit median ${median(figures.openCommit).toFixed(0)} ms (runs ${list(figures.open)}; target <= ${TARGET_OPEN_MS} ms: ${verdict(openMedian <= TARGET_OPEN_MS)}; ${figures.drawnRows} rows drawn)`,
);
const changeMedian = median(figures.change);
console.log(
  `  re-render on a list change ("Associar": the list read again) to the frame that shows it: median ${changeMedian.toFixed(0)} ms, ` +
    `p95 ${percentile(figures.change, 0.95).toFixed(0)} ms, of which to the DOM commit median ${median(figures.changeCommit).toFixed(0)} ms (runs ${list(figures.change)}; target <= ${TARGET_OPEN_MS} ms: ${verdict(changeMedian <= TARGET_OPEN_MS)})`,
);
const { baseline, firstPart, secondPart, growing, shownLines } = figures.live;
const perBaseline = baseline.cpu / utteranceCount;
const net = (part, count) => (part.cpu - perBaseline * count) / count;
const firstNet = net(firstPart, growing);
console.log(
  `  live utterances 20 ms apart while recording (panel open over "Reuniões"), web process main thread per utterance, ` +
    `less the delivery loop's own ${perBaseline.toFixed(2)} ms:`,
);
// The figure as the ratio the goal names, to the engine's own cost for the same two boxes.
const againstFloor = (netMs) =>
  engineFloorMs === null
    ? `no engine floor measured for this renderer: ratio not computed (target: at most ${TARGET_UTTERANCE_RATIO} times the engine's own cost)`
    : `${(netMs / engineFloorMs).toFixed(2)} times the engine's own ${engineFloorMs.toFixed(2)} ms for the same two boxes; ` +
      `target <= ${TARGET_UTTERANCE_RATIO}: ${verdict(netMs / engineFloorMs <= TARGET_UTTERANCE_RATIO)}`;
console.log(`    first ${growing} (lines growing): ${firstNet.toFixed(2)} ms (raw ${(firstPart.cpu / growing).toFixed(2)} ms, of which ${(firstPart.inTask / growing).toFixed(2)} ms in the delivering task: handler, the panel's render and commit); ${againstFloor(firstNet)}`);
if (secondPart) {
  const count = utteranceCount - growing;
  const secondNet = net(secondPart, count);
  console.log(
    `    next ${count} (panel at its 200-line cap; ${shownLines[0]} lines in the panel, ${shownLines[2]} of them drawn, ${shownLines[1]} drawn in the view): ${secondNet.toFixed(2)} ms ` +
      `(raw ${(secondPart.cpu / count).toFixed(2)} ms, of which ${(secondPart.inTask / count).toFixed(2)} ms in the delivering task); ${againstFloor(secondNet)}`,
  );
}
process.exit(0);

// Cold start: time from process start to the first page's load event, for the application and
// for a bare WebKitGTK window, alternating run by run; medians and their ratio.
//
// Both programs are started the same way, by WebKitWebDriver with --automation, and the load
// event is read from the page's navigation timing. The start is taken two ways: from the
// kernel's record of the process start (/proc/<pid>/stat, to a 10 ms tick), and from the moment
// the driver was asked for the session (which includes the driver's spawn). The bare window
// is also run on its own, without automation, for what the driver adds. With --pages (the built
// pages' folder) the bare window also shows the product's own login page, for what the page costs
// the engine apart from the shell around it.
//
//   node bench/cold_start.mjs --app build/norvalesk --bare build/bench/bench_bare_webview [--runs 15]
//                             [--pages build/web-dist] [--renderer shm|dmabuf]
//
// Every program runs on the one renderer named (by default the one the program takes on this machine).
import { execFileSync } from 'node:child_process';
import { parseArgs } from 'node:util';

import { Driver } from '../tests/e2e/lib/webdriver.mjs';
import { epochMinusBootMs, findDescendantRunning, median, processStartEpochMs } from './lib/measure.mjs';
import { cpuSnapshot } from './lib/processes.mjs';
import { chosenRenderers, PROGRAMS_CHOICE, RENDERERS, rendererEnv } from './lib/renderer.mjs';

const { values: options } = parseArgs({
  options: {
    app: { type: 'string' },
    bare: { type: 'string' },
    runs: { type: 'string', default: '15' },
    pages: { type: 'string' },
    target: { type: 'string', default: '1.25' },
    renderer: { type: 'string', default: PROGRAMS_CHOICE },
  },
});
if (!options.app || !options.bare) {
  console.error('usage: node bench/cold_start.mjs --app PATH --bare PATH [--runs N]');
  process.exit(2);
}
const runs = Number(options.runs);
const [renderer] = chosenRenderers(options.renderer, { both: false });
const env = rendererEnv(renderer);

// Besides the load event, the page's own milestones (relative to its time origin) for the
// breakdown: the document's arrival, the end of parsing, the last style sheet and script to
// arrive, the scripts run (DOMContentLoaded) and the first paint where the engine reports one.
const navigationProbe = `
  const entry = performance.getEntriesByType('navigation')[0];
  if (!entry || !(entry.loadEventEnd > 0)) return null;
  // The engine may keep no resource entries for a custom scheme: then the step is not reported.
  const last = (pattern) => {
    const ends = performance.getEntriesByType('resource').filter((r) => pattern.test(r.name)).map((r) => r.responseEnd);
    return ends.length ? Math.max(...ends) : null;
  };
  const paint = performance.getEntriesByType('paint').find((p) => p.name === 'first-contentful-paint');
  return {
    timeOrigin: performance.timeOrigin, page: entry.name, loadEventEnd: entry.loadEventEnd,
    milestones: {
      document: entry.responseEnd, parsed: entry.domInteractive, styles: last(/[.]css($|[?#])/),
      scripts: entry.domContentLoadedEventEnd, load: entry.loadEventEnd, paint: paint ? paint.startTime : null,
    },
  };`;

async function measureUnderDriver(binary, extraArgs = []) {
  const driver = await Driver.start({ env });
  let pid;
  try {
    const asked = performance.timeOrigin + performance.now();
    const session = await driver.newSession({ binary, args: ['--automation', ...extraArgs] });
    pid = findDescendantRunning(driver.pid, binary);
    if (!pid) throw new Error(`no process of ${binary} under the driver`);
    const offset = epochMinusBootMs();
    const started = processStartEpochMs(pid, offset);
    const nav = await session.waitFor(navigationProbe, { timeoutMs: 30_000, intervalMs: 20, what: 'load event' });
    const loaded = nav.timeOrigin + nav.loadEventEnd;
    // Work rather than waiting, which a loaded machine stretches: the page's web process's main
    // thread, read just after the load event (a few polls late, the same for every program).
    const [web] = [...cpuSnapshot(pid).values()].sort((a, b) => b.main - a.main);
    await session.delete().catch(() => {});
    const toNavigation = nav.timeOrigin - started;
    const milestones = { navigation: toNavigation };
    for (const [name, at] of Object.entries(nav.milestones)) milestones[name] = at === null ? NaN : toNavigation + at;
    return { webMainCpu: web ? web.main : NaN, fromProcessStart: loaded - started, fromSessionRequest: loaded - asked, page: nav.page, milestones };
  } finally {
    await driver.stop();
    // The bare window does not end with its session; one left behind would skew the next run.
    if (pid) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Already gone.
      }
    }
  }
}

function measureBareAlone(binary) {
  const out = execFileSync(binary, [], { timeout: 30_000, env }).toString();
  const match = /load-finished ([\d.]+) ms/.exec(out);
  if (!match) throw new Error(`unexpected output of ${binary}: ${out}`);
  return Number(match[1]);
}

const results = { app: [], bare: [], bareAlone: [], barePage: [] };
const pagesArgs = options.pages ? ['--pages', options.pages] : null;
// One discarded round warms the disk cache and lets the app create its data folder.
await measureUnderDriver(options.app);
await measureUnderDriver(options.bare);
if (pagesArgs) await measureUnderDriver(options.bare, pagesArgs);
measureBareAlone(options.bare);
let appPage;
for (let run = 0; run < runs; run++) {
  const app = await measureUnderDriver(options.app);
  const bare = await measureUnderDriver(options.bare);
  appPage = app.page;
  results.app.push(app);
  results.bare.push(bare);
  results.bareAlone.push(measureBareAlone(options.bare));
  if (pagesArgs) results.barePage.push(await measureUnderDriver(options.bare, pagesArgs));
  process.stderr.write(
    `run ${run + 1}/${runs}: app ${app.fromProcessStart.toFixed(0)} ms, bare ${bare.fromProcessStart.toFixed(0)} ms\n`,
  );
}

const pick = (list, key) => list.map((r) => r[key]);
const appStart = median(pick(results.app, 'fromProcessStart'));
const bareStart = median(pick(results.bare, 'fromProcessStart'));
const appAsked = median(pick(results.app, 'fromSessionRequest'));
const bareAsked = median(pick(results.bare, 'fromSessionRequest'));
const ratio = appStart / bareStart;
console.log(`cold start, ${runs} runs each, medians (page ${appPage}; ${RENDERERS[renderer].what}):`);
console.log(`  app  to load event: ${appStart.toFixed(0)} ms from process start, ${appAsked.toFixed(0)} ms from session request`);
console.log(`  bare to load event: ${bareStart.toFixed(0)} ms from process start, ${bareAsked.toFixed(0)} ms from session request`);
console.log(`  bare without a driver, to load-finished: ${median(results.bareAlone).toFixed(0)} ms`);
const rows = [['app', results.app], ['bare', results.bare]];
if (pagesArgs) {
  const barePageStart = median(pick(results.barePage, 'fromProcessStart'));
  console.log(`  bare with the login page to load event: ${barePageStart.toFixed(0)} ms from process start; app/that: ${(appStart / barePageStart).toFixed(3)}, that/bare: ${(barePageStart / bareStart).toFixed(3)}`);
  rows.push(['bare with the login page', results.barePage]);
}
// Medians of each milestone from process start; the step is the difference to the one before.
for (const [label, list] of rows) {
  let before = 0;
  const at = (name) => {
    const known = list.map((r) => r.milestones[name]).filter((value) => !Number.isNaN(value));
    return known.length ? median(known) : NaN;
  };
  const steps = ['navigation', 'document', 'parsed', 'styles', 'scripts', 'load'].flatMap((name) => {
    const time = at(name);
    if (Number.isNaN(time)) return [];
    const step = `${name} ${time.toFixed(0)} (+${(time - before).toFixed(0)})`;
    before = time;
    return [step];
  });
  const paint = at('paint');
  console.log(`  ${label} breakdown, ms from process start: ${steps.join(', ')}${Number.isNaN(paint) ? '' : `; first paint ${paint.toFixed(0)}`}` +
    `; web process main thread ${median(list.map((r) => r.webMainCpu)).toFixed(0)} ms CPU`);
}
console.log(
  `  ratio app/bare: ${ratio.toFixed(3)} (from session request ${(appAsked / bareAsked).toFixed(3)}); target <= ${options.target}: ${
    ratio <= Number(options.target) ? 'met' : 'NOT met'
  }`,
);
// A program that outlived its driver must not keep this script waiting on its pipes.
process.exit(0);

// Invoke round trip: sequential window.__NORVALESK__.invoke("plugin:app|version") calls made by
// the page itself; median and 99th percentile. With --bare, the same calls are also made in the bare
// window's least bridge, answered at once inside the engine's signal: the engine's own floor, measured
// right after the application under the same load.
//
//   node bench/invoke_round_trip.mjs --app build/norvalesk [--bare build/bench/bench_bare_webview] [--calls 1000]
//        [--renderer shm|dmabuf]   (both programs on it; by default the one the program takes here)
import { parseArgs } from 'node:util';

import { launch } from '../tests/e2e/lib/webdriver.mjs';
import { percentile } from './lib/measure.mjs';
import { chosenRenderers, PROGRAMS_CHOICE, RENDERERS, rendererEnv } from './lib/renderer.mjs';

const { values: options } = parseArgs({
  options: {
    app: { type: 'string' },
    bare: { type: 'string' },
    calls: { type: 'string', default: '1000' },
    command: { type: 'string', default: 'plugin:app|version' },
    renderer: { type: 'string', default: PROGRAMS_CHOICE },
  },
});
if (!options.app) {
  console.error('usage: node bench/invoke_round_trip.mjs --app PATH [--calls N]');
  process.exit(2);
}

// WebKit clamps performance.now() to whole milliseconds here, too coarse for one call. So each
// call starts a known offset after a clock tick (0, 0.1, ... 0.9 ms, in turn) and its end is
// read on the coarse clock: a call of duration d started o after a tick ends in tick
// floor(d + o), which says for every whole j whether d < j - o. Each offset thus gives the
// distribution of d at its own 0.1 ms grid points: the median to 0.1 ms from 1/10 of the calls,
// and a 1 ms bracket around the 99th percentile from all of them.
const loop = `
  const [command, calls, done] = arguments;
  (async () => {
    const bridge = window.__NORVALESK__;
    const tick = () => { const start = performance.now(); let now = start; while (now === start) now = performance.now(); return now; };
    const spin = (turns) => { for (let i = 0; i < turns; i++) performance.now(); };
    // Turns of the spin loop per millisecond.
    const calibrationTurns = 3000000;
    let from = tick();
    spin(calibrationTurns);
    const turnsPerMs = calibrationTurns / (tick() - from);
    for (let i = 0; i < 50; i++) await bridge.invoke(command);
    const samples = [];
    let answer;
    for (let i = 0; i < calls; i++) {
      const offset = (i % 10) / 10;
      const start = tick();
      spin(offset * turnsPerMs);
      answer = await bridge.invoke(command);
      samples.push({ offset, ticks: performance.now() - start });
    }
    const started = performance.now();
    for (let i = 0; i < calls; i++) await bridge.invoke(command);
    const backToBackMean = (performance.now() - started) / calls;
    return { samples, backToBackMean, answer, turnsPerMs };
  })().then(done, (error) => done({ error: String(error) }));`;

// Share of calls faster than x ms, from the calls whose offset puts a tick boundary at x.
function below(samples, x) {
  const offset = Math.round((Math.ceil(x - 1e-9) - x) * 10) / 10;
  const boundary = Math.round(x + offset);
  const group = samples.filter((sample) => Math.abs(sample.offset - offset) < 1e-6);
  return group.filter((sample) => sample.ticks < boundary).length / group.length;
}

function quantileOnGrid(samples, fraction, limit = 50) {
  for (let tenths = 1; tenths <= limit * 10; tenths++) if (below(samples, tenths / 10) >= fraction) return tenths / 10;
  return Infinity;
}

const [renderer] = chosenRenderers(options.renderer, { both: false });

async function measure(label, binary, args) {
  const app = await launch({ binary, args, scriptTimeoutMs: 120_000, env: rendererEnv(renderer) });
  try {
    await app.session.waitFor('return document.readyState === "complete" && !!window.__NORVALESK__', {
      timeoutMs: 30_000,
      what: 'page with the command bridge',
    });
    const result = await app.session.executeAsync(loop, options.command, Number(options.calls));
    if (result.error) throw new Error(`invoke failed: ${result.error}`);
    const { samples, backToBackMean, answer, turnsPerMs } = result;
    const lower = samples.map((sample) => sample.ticks - sample.offset);
    const upper = samples.map((sample) => sample.ticks + 1 - sample.offset);
    const median = quantileOnGrid(samples, 0.5);
    console.log(`${label}: invoke round trip, ${samples.length} sequential ${options.command} calls (answer ${JSON.stringify(answer)}; ${RENDERERS[renderer].what}):`);
    console.log(`  median ${median.toFixed(1)} ms (to 0.1 ms; target <= 0.5): ${(below(samples, 0.5) * 100).toFixed(0)}% of calls under 0.5 ms`);
    console.log(
      `  p99 between ${percentile(lower, 0.99).toFixed(1)} and ${percentile(upper, 0.99).toFixed(1)} ms (target <= 3)`,
    );
    console.log(`  mean of ${samples.length} calls back to back ${backToBackMean.toFixed(3)} ms (${turnsPerMs.toFixed(0)} spin turns/ms)`);
    return backToBackMean;
  } finally {
    await app.close();
  }
}

const appMean = await measure('app', options.app, ['--automation']);
if (options.bare) {
  const bareMean = await measure('bare bridge', options.bare, ['--automation', '--bridge']);
  console.log(`  back-to-back mean app/bare: ${(appMean / bareMean).toFixed(2)}`);
}
// A program that outlived its driver must not keep this script waiting on its pipes.
process.exit(process.exitCode ?? 0);

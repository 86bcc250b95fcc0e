// Command-channel round trips: the real application's channel client, started from its page
// with computer_channel_start, against the service's end (tests/service/desktop-channel.mjs)
// on loopback. Two figures: one request at a time (send, wait for the answer, send the next)
// and a pipelined burst (all sent at once; the channel still runs them one after another).
//
//   node bench/channel_round_trip.mjs --app build/norvalesk [--requests 5000] [--tool nope] [--renderer shm|dmabuf]
//
// The default tool is a name the executor does not know: its answer needs no desktop, so the
// figure is the channel's own cost (framing, queueing, the blocking pool hand-off, the send).
import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';

import { launch } from '../tests/e2e/lib/webdriver.mjs';
import { startDesktopChannel } from '../tests/service/desktop-channel.mjs';
import { median, percentile } from './lib/measure.mjs';
import { chosenRenderers, PROGRAMS_CHOICE, RENDERERS, rendererEnv } from './lib/renderer.mjs';

const { values: options } = parseArgs({
  options: {
    app: { type: 'string' },
    requests: { type: 'string', default: '5000' },
    tool: { type: 'string', default: 'bench.nope' },
    renderer: { type: 'string', default: PROGRAMS_CHOICE },
  },
});
if (!options.app) {
  console.error('usage: node bench/channel_round_trip.mjs --app PATH [--requests N] [--tool NAME]');
  process.exit(2);
}
const requests = Number(options.requests);
const [renderer] = chosenRenderers(options.renderer, { both: false });

const server = await startDesktopChannel();
const app = await launch({ binary: options.app, args: ['--automation'], scriptTimeoutMs: 60_000, env: rendererEnv(renderer) });
try {
  await app.session.waitFor('return document.readyState === "complete" && !!window.__NORVALESK__', {
    timeoutMs: 30_000,
    what: 'page with the command bridge',
  });
  const started = await app.session.executeAsync(
    `const [url, done] = arguments;
     window.__NORVALESK__.invoke('computer_channel_start', { url, token: 'bench', devUserId: null, devOrganizationId: null })
       .then(() => done(true), (error) => done(String(error)));`,
    server.url,
  );
  if (started !== true) throw new Error(`computer_channel_start failed: ${started}`);
  const peer = await server.nextPeer();

  let sample;
  for (let i = 0; i < 200; i++) sample = (await peer.request(options.tool, {}, { id: `warm-${i}` })).text;

  // One at a time.
  const latencies = [];
  const sequentialStart = performance.now();
  for (let i = 0; i < requests; i++) {
    const sent = performance.now();
    const { answer } = await peer.request(options.tool, {}, { id: `seq-${i}` });
    if (answer.id !== `seq-${i}`) throw new Error(`answer for ${answer.id} instead of seq-${i}`);
    latencies.push(performance.now() - sent);
  }
  const sequentialMs = performance.now() - sequentialStart;

  // Pipelined: every request on the wire before the first answer is read.
  const burstStart = performance.now();
  for (let i = 0; i < requests; i++) peer.send({ id: `burst-${i}`, tool: options.tool, args: {} });
  for (let i = 0; i < requests; i++) {
    const id = JSON.parse(await peer.nextText({ timeoutMs: 60_000 })).id;
    if (id !== `burst-${i}`) throw new Error(`answer for ${id} instead of burst-${i}`);
  }
  const burstMs = performance.now() - burstStart;

  await app.session.executeAsync(
    `const done = arguments[0]; window.__NORVALESK__.invoke('computer_channel_stop').then(() => done(true), () => done(false));`,
  );
  await peer.ended;

  console.log(`channel round trip, tool ${JSON.stringify(options.tool)}, ${requests} requests (answer ${sample.slice(0, 80)}…; ${RENDERERS[renderer].what}):`);
  console.log(
    `  one at a time: ${((requests * 1000) / sequentialMs).toFixed(0)} round trips/s; ` +
      `median ${median(latencies).toFixed(3)} ms, p99 ${percentile(latencies, 0.99).toFixed(3)} ms`,
  );
  console.log(`  pipelined:     ${((requests * 1000) / burstMs).toFixed(0)} answers/s`);
} finally {
  await app.close();
  await server.close();
}
// A program that outlived its driver must not keep this script waiting on its pipes.
process.exit(process.exitCode ?? 0);

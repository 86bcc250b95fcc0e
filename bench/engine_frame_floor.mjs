// What the engine itself costs for streamed text, with none of the product around it: the bare
// WebKitGTK window (bench_bare_webview) shows a generated page, and words are appended to one
// paragraph at the workspace streaming benchmark's rate, straight into the DOM — no React, no
// Markdown, no socket. Words arrive from a timer and are applied once per animation frame, as the
// workspace applies its tokens. The figures are the same as the streaming benchmark's, so the two
// can be read side by side: what this window cannot reach, no page change can reach either.
//
// Pages:
// - still: nothing changes (the frame clock's own pace while idle);
// - word: an otherwise empty page, the paragraph alone;
// - column: the paragraph at the end of a scrolling column of 200 messages of plain text,
//   kept scrolled to the bottom, the shape of a long conversation.
//
//   node bench/engine_frame_floor.mjs --bare build/bench/bench_bare_webview [--renderer dmabuf|shm|both]
//        [--tokens 1000] [--interval 10] [--pages still,word,column]
// Run it in a desktop: scripts/test-env -- node bench/engine_frame_floor.mjs --bare …
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { launch } from '../tests/e2e/lib/webdriver.mjs';
import { findDescendantRunning, median, percentile } from './lib/measure.mjs';
import { cpuDelta, cpuSnapshot } from './lib/processes.mjs';
import { chosenRenderers, RENDERERS, rendererEnv } from './lib/renderer.mjs';

const { values: options } = parseArgs({
  options: {
    bare: { type: 'string' },
    renderer: { type: 'string', default: 'both' },
    tokens: { type: 'string', default: '1000' },
    interval: { type: 'string', default: '10' },
    pages: { type: 'string', default: 'still,word,column' },
  },
});
if (!options.bare) {
  console.error('usage: node bench/engine_frame_floor.mjs --bare PATH [--renderer dmabuf|shm|both] [--tokens N] [--interval MS] [--pages still,word,column]');
  process.exit(2);
}
const tokenCount = Number(options.tokens);
const intervalMs = Number(options.interval);

const chosen = chosenRenderers(options.renderer);
const pages = options.pages.split(',');
if (!pages.every((name) => ['still', 'word', 'column'].includes(name))) {
  console.error('--pages lists still, word and column');
  process.exit(2);
}

// One message of the column: about what an answer of the conversation benchmark holds.
const PARAGRAPH =
  'O prazo para a contestação é de 15 dias úteis, contados da juntada do aviso de recebimento. ' +
  'Antes de protocolar, confirme a data da juntada no sistema do tribunal e reúna os documentos do cliente.';

// The page is set up by its first call, then streams on start() and hands over its log.
const PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>floor</title><style>
html, body { height: 100%; margin: 0; font: 14px/1.6 sans-serif; }
#column { height: 100%; overflow-y: auto; padding: 0 24px; box-sizing: border-box; }
#column > p { max-width: 760px; }
</style></head><body><div id="column"></div><script>
const column = document.getElementById('column');
const text = document.createTextNode('');
let kind = 'still';
const frames = [];
const arrivals = [];
const applied = []; // [frame index, tokens on screen after it]
let pending = '';
let count = 0;
let running = true;
function frame(now) {
  frames.push(now);
  if (pending) {
    text.appendData(pending);
    pending = '';
    applied.push(frames.length - 1, count);
    if (kind === 'column') column.scrollTop = column.scrollHeight;
  }
  if (running) requestAnimationFrame(frame);
}
requestAnimationFrame(frame);
window.__floor = {
  setup(chosen) {
    kind = chosen;
    if (kind === 'column') {
      for (let i = 0; i < 200; i++) {
        const p = document.createElement('p');
        p.textContent = (i % 2 ? '' : 'Pergunta: ') + ${JSON.stringify(PARAGRAPH)};
        column.append(p);
      }
    }
    const live = document.createElement('p');
    live.append(text);
    column.append(live);
  },
  start(tokens, interval) {
    return new Promise((resolve) => {
      let sent = 0;
      const word = 'prazo ';
      const timer = setInterval(() => {
        if (kind !== 'still') {
          pending += word;
          count += 1;
        }
        arrivals.push(performance.now());
        if (++sent === tokens) {
          clearInterval(timer);
          setTimeout(() => { running = false; resolve(); }, 300);
        }
      }, interval);
    });
  },
  log: () => ({ frames, arrivals, applied }),
};
</script></body></html>`;

function analyse({ frames, arrivals, applied }, kind) {
  const first = arrivals[0];
  const last = arrivals[arrivals.length - 1];
  const during = frames.filter((stamp) => stamp >= first && stamp <= last);
  const intervals = during.slice(1).map((stamp, i) => stamp - during[i]);
  // A token is painted by the frame after the one whose callback applied it (the callback runs
  // before that frame's rendering update, so its paint is on screen by the next frame's start).
  const toFrame = [];
  if (kind !== 'still') {
    let token = 0;
    for (let i = 0; i < applied.length; i += 2) {
      const [frameIndex, upTo] = [applied[i], applied[i + 1]];
      const shown = frames[frameIndex + 1] ?? frames[frameIndex];
      for (; token < upTo; token++) toFrame.push(shown - arrivals[token]);
    }
  }
  return { intervals, toFrame };
}

async function measure(renderer, kind, folder) {
  const app = await launch({
    binary: options.bare,
    args: ['--automation', '--pages', folder],
    scriptTimeoutMs: 60_000 + tokenCount * intervalMs * 4,
    env: rendererEnv(renderer),
  });
  try {
    const pid = findDescendantRunning(app.driver.pid, options.bare);
    if (!pid) throw new Error(`no process of ${options.bare} under the driver`);
    await app.session.waitFor('return !!window.__floor && document.readyState === "complete"', { timeoutMs: 30_000, what: 'the page' });
    await app.session.execute('window.__floor.setup(arguments[0])', kind);
    await sleep(1500); // first layout and paint out of the way
    const before = cpuSnapshot(pid);
    await app.session.executeAsync('window.__floor.start(arguments[0], arguments[1]).then(() => arguments[2]())', tokenCount, intervalMs);
    const cpu = cpuDelta(before, cpuSnapshot(pid));
    if (!cpu) throw new Error('no WebKit web process under the bare window');
    return { cpu, ...analyse(await app.session.execute('return window.__floor.log()'), kind) };
  } finally {
    await app.close();
  }
}

const folder = mkdtempSync(join(tmpdir(), 'engine-floor-'));
writeFileSync(join(folder, 'login.html'), PAGE);
const rows = [];
try {
  for (const renderer of chosen) {
    for (const kind of pages) {
      const result = await measure(renderer, kind, folder);
      rows.push({ renderer, kind, ...result });
      process.stderr.write(`${renderer} ${kind}: done\n`);
    }
  }
} finally {
  rmSync(folder, { recursive: true, force: true });
}

const ms = (value, digits = 0) => (Number.isFinite(value) ? `${value.toFixed(digits)} ms` : 'n/a');
console.log(`engine frame floor: the bare WebKitGTK window, ${tokenCount} words ${intervalMs} ms apart, applied once per animation frame`);
for (const { renderer, kind, cpu, intervals, toFrame } of rows) {
  const over50 = intervals.filter((value) => value > 50).length;
  console.log(
    ` ${RENDERERS[renderer].what}, ${kind}: frame interval p50 ${ms(median(intervals))}, p95 ${ms(percentile(intervals, 0.95))}, ` +
      `max ${ms(Math.max(...intervals))}, ${over50} of ${intervals.length} over 50 ms; ` +
      (toFrame.length ? `word to painting frame p95 ${ms(percentile(toFrame, 0.95))}; ` : '') +
      `web process per word: main thread ${(cpu.main / tokenCount).toFixed(2)} ms, whole process ${(cpu.all / tokenCount).toFixed(2)} ms`,
  );
}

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
//   kept scrolled to the bottom, the shape of a long conversation;
// - boxes: the two boxes a live utterance reaches in the meetings view (the live panel's transcript
//   and the recording's), each a scrolling list kept at the bottom and capped at 200 lines; every
//   20 ms one line is appended to both, straight into the DOM. Its main-thread time per utterance is
//   what bench/workspace_meetings.mjs reads its own figure against (--figures FILE writes it).
//
//   node bench/engine_frame_floor.mjs --bare build/bench/bench_bare_webview [--renderer dmabuf|shm|both]
//        [--tokens 1000] [--interval 10] [--utterances 600] [--pages still,word,column,boxes] [--figures FILE]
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
    pages: { type: 'string', default: 'still,word,column,boxes' },
    utterances: { type: 'string', default: '600' },
    figures: { type: 'string' },
  },
});
if (!options.bare) {
  console.error('usage: node bench/engine_frame_floor.mjs --bare PATH [--renderer dmabuf|shm|both] [--tokens N] [--interval MS] [--utterances N] [--pages still,word,column,boxes] [--figures FILE]');
  process.exit(2);
}
const tokenCount = Number(options.tokens);
const intervalMs = Number(options.interval);
const utteranceCount = Number(options.utterances);
const UTTERANCE_INTERVAL_MS = 20;

const chosen = chosenRenderers(options.renderer);
const pages = options.pages.split(',');
if (!pages.every((name) => ['still', 'word', 'column', 'boxes'].includes(name))) {
  console.error('--pages lists still, word, column and boxes');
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
.box { height: 45%; overflow-y: auto; margin: 8px 24px; border: 1px solid #ccc; }
.box > div { padding: 4px 8px; }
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
// One utterance reaches both boxes: a line appended, the oldest dropped past 200, scrolled to the end.
function addUtterance(boxes, n, line) {
  for (const box of boxes) {
    const row = document.createElement('div');
    row.textContent = (n % 2 ? 'Remoto: ' : 'Eu: ') + line;
    box.append(row);
    if (box.childElementCount > 200) box.firstElementChild.remove();
    box.scrollTop = box.scrollHeight;
  }
}
window.__floor = {
  setup(chosen) {
    kind = chosen;
    if (kind === 'boxes') {
      column.style.display = 'none';
      for (let i = 0; i < 2; i++) {
        const box = document.createElement('div');
        box.className = 'box';
        document.body.append(box);
      }
      return;
    }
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
  utterances(count, interval, line) {
    const boxes = [...document.querySelectorAll('.box')];
    return new Promise((resolve) => {
      let n = 0;
      const next = () => {
        arrivals.push(performance.now());
        addUtterance(boxes, n, line);
        if (++n === count) {
          setTimeout(() => { running = false; resolve(); }, 300);
          return;
        }
        setTimeout(next, interval);
      };
      next();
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
    scriptTimeoutMs: 60_000 + Math.max(tokenCount * intervalMs, utteranceCount * UTTERANCE_INTERVAL_MS) * 4,
    env: rendererEnv(renderer),
  });
  try {
    const pid = findDescendantRunning(app.driver.pid, options.bare);
    if (!pid) throw new Error(`no process of ${options.bare} under the driver`);
    await app.session.waitFor('return !!window.__floor && document.readyState === "complete"', { timeoutMs: 30_000, what: 'the page' });
    await app.session.execute('window.__floor.setup(arguments[0])', kind);
    await sleep(1500); // first layout and paint out of the way
    const before = cpuSnapshot(pid);
    if (kind === 'boxes')
      await app.session.executeAsync('window.__floor.utterances(arguments[0], arguments[1], arguments[2]).then(() => arguments[3]())',
        utteranceCount, UTTERANCE_INTERVAL_MS, PARAGRAPH.slice(0, 120));
    else await app.session.executeAsync('window.__floor.start(arguments[0], arguments[1]).then(() => arguments[2]())', tokenCount, intervalMs);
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
const figures = { boxes: {} };
for (const { renderer, kind, cpu, intervals, toFrame } of rows) {
  if (kind === 'boxes') {
    figures.boxes[renderer] = cpu.main / utteranceCount;
    console.log(
      ` ${RENDERERS[renderer].what}, boxes: ${utteranceCount} utterances ${UTTERANCE_INTERVAL_MS} ms apart into two boxes; ` +
        `web process per utterance: main thread ${(cpu.main / utteranceCount).toFixed(2)} ms, whole process ${(cpu.all / utteranceCount).toFixed(2)} ms`,
    );
    continue;
  }
  const over50 = intervals.filter((value) => value > 50).length;
  console.log(
    ` ${RENDERERS[renderer].what}, ${kind}: frame interval p50 ${ms(median(intervals))}, p95 ${ms(percentile(intervals, 0.95))}, ` +
      `max ${ms(Math.max(...intervals))}, ${over50} of ${intervals.length} over 50 ms; ` +
      (toFrame.length ? `word to painting frame p95 ${ms(percentile(toFrame, 0.95))}; ` : '') +
      `web process per word: main thread ${(cpu.main / tokenCount).toFixed(2)} ms, whole process ${(cpu.all / tokenCount).toFixed(2)} ms`,
  );
}
if (options.figures) writeFileSync(options.figures, JSON.stringify(figures));
// A program that outlived its driver must not keep this script waiting on its pipes.
process.exit(process.exitCode ?? 0);

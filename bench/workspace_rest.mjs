// The workspace at rest in the real program: the home view shown and nothing happening, with the
// theme's continuous motions (composer halo, ambient field) running and then switched off, the
// way a hidden window switches them off (the root's data-hidden). Reports the CPU time of the
// web process (main thread and whole) and of the program's own process over each span, as a
// share of one core; the difference is what the motions cost.
//
//   node bench/workspace_rest.mjs --app build/norvalesk_dev_identity [--seconds 60]
//        [--renderer shm|dmabuf] [--shots DIR]
//
// --shots DIR also takes screenshots of the X screen (imagemagick's import) for a person to
// compare with the theme: the home view, a conversation with a streamed answer, the palette over
// the workspace and the assistant panel. Run it inside scripts/test-env.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { parseArgs } from 'node:util';

import { spawnStandIn } from '../tests/service/harness.mjs';
import { launch } from '../tests/e2e/lib/webdriver.mjs';
import { findDescendantRunning } from './lib/measure.mjs';
import { cpuSnapshot, processCpuMs } from './lib/processes.mjs';

const { values: options } = parseArgs({
  options: {
    app: { type: 'string' },
    seconds: { type: 'string', default: '60' },
    renderer: { type: 'string', default: 'shm' },
    shots: { type: 'string' },
  },
});
const RENDERERS = {
  shm: { env: { WEBKIT_DISABLE_DMABUF_RENDERER: '1' }, what: 'shared-memory renderer (WEBKIT_DISABLE_DMABUF_RENDERER=1)' },
  dmabuf: { env: { WEBKIT_DISABLE_DMABUF_RENDERER: '0' }, what: 'DMA-BUF renderer (WEBKIT_DISABLE_DMABUF_RENDERER=0, software GL here)' },
};
if (!options.app || !RENDERERS[options.renderer]) {
  console.error('usage: node bench/workspace_rest.mjs --app PATH [--seconds N] [--renderer shm|dmabuf] [--shots DIR]');
  process.exit(2);
}
const seconds = Number(options.seconds);
const PROFILE = {
  fullName: 'Ana Souza', professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: '2026-12-01T12:00:00.000Z', dismissedAt: null,
};

function shot(name) {
  if (!options.shots) return;
  mkdirSync(options.shots, { recursive: true });
  execFileSync('import', ['-window', 'root', path.join(options.shots, `${name}.png`)]);
}

// CPU over `ms` of the page's web process (the one whose main thread worked most) and of the program.
async function cpuOver(appPid, ms) {
  const before = cpuSnapshot(appPid);
  const appBefore = processCpuMs(appPid);
  const start = performance.now();
  await sleep(ms);
  const wall = performance.now() - start;
  const after = cpuSnapshot(appPid);
  let web = { main: 0, all: 0 };
  for (const [pid, end] of after) {
    const begin = before.get(pid);
    if (begin && end.main - begin.main >= web.main) web = { main: end.main - begin.main, all: end.all - begin.all };
  }
  return { wall, webMain: web.main, webAll: web.all, app: processCpuMs(appPid) - appBefore };
}

const percent = (cpuMs, wallMs) => `${((cpuMs / wallMs) * 100).toFixed(2)} %`;

let standIn;
let app;
try {
  standIn = await spawnStandIn();
  await standIn.patchState({ profile: PROFILE });
  app = await launch({ binary: options.app, args: ['--automation'], scriptTimeoutMs: 60_000, env: { ...process.env, ...RENDERERS[options.renderer].env } });
  const appPid = findDescendantRunning(app.driver.pid, options.app);
  if (!appPid) throw new Error(`no process of ${options.app} under the driver`);
  const { session } = app;
  await session.waitFor('return document.readyState === "complete" && !!window.__NORVALESK__', { timeoutMs: 30_000, what: 'a loaded page' });
  await session.execute('localStorage.setItem("norvalesk.api_base_url_override", arguments[0])', standIn.url);
  await session.execute('location.replace("index.html")');
  await session.waitFor('return !!document.querySelector(\'textarea[aria-label="Pergunta jurídica"]\')', { timeoutMs: 30_000, what: 'the home composer' });
  // The composer loses the focus the home view gives it, so the halo is at rest.
  await session.execute('document.activeElement?.blur()');
  await sleep(5_000);
  shot('home');
  const motions = await session.execute('return document.getAnimations().map((a) => a.animationName ?? "").filter(Boolean)');
  const on = await cpuOver(appPid, seconds * 1000);
  await session.execute('document.documentElement.setAttribute("data-hidden", "")');
  await sleep(1_000);
  const off = await cpuOver(appPid, seconds * 1000);
  await session.execute('document.documentElement.removeAttribute("data-hidden")');

  const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`workspace at rest on the home view, ${seconds} s per span, ${RENDERERS[options.renderer].what} (load average ${load}):`);
  console.log(`  animations running: ${motions.length === 0 ? 'none' : motions.join(', ')}`);
  for (const [label, figures] of [['motions on ', on], ['motions off', off]]) {
    console.log(
      `  ${label}: web process main thread ${percent(figures.webMain, figures.wall)}, whole ${percent(figures.webAll, figures.wall)}; ` +
        `program process ${percent(figures.app, figures.wall)} of one core`,
    );
  }
  const cost = on.webAll + on.app - (off.webAll + off.app);
  console.log(`  the motions cost ${percent(cost, on.wall)} of one core (web process and program; goal at most 3 %)`);

  if (options.shots) {
    await standIn.chatScript([{ tokens: ['O prazo para contestar é de **15 dias úteis** ', 'contados da juntada do mandado (CPC, art. 335).\n\n', '- Confira a data da juntada;\n', '- conte apenas dias úteis.'], intervalMs: 80 }, { done: 'completed' }]);
    await session.execute(
      `const field = document.querySelector('textarea[aria-label="Pergunta jurídica"]');
       const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
       set.call(field, 'Qual o prazo para contestar?');
       field.dispatchEvent(new Event('input', { bubbles: true }));
       field.form?.requestSubmit?.();
       field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));`,
    );
    await session.waitFor('return !document.querySelector("[data-cursor]") && document.querySelectorAll("article").length > 0', { timeoutMs: 30_000, what: 'the streamed answer' });
    await sleep(1_500);
    shot('conversation');
    await session.execute('window.dispatchEvent(new KeyboardEvent("keydown", { key: "k", ctrlKey: true, bubbles: true }))');
    await sleep(1_000);
    shot('palette');
    await session.execute('window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })); document.querySelector(\'[aria-label="Fechar"]\')?.click()');
    await sleep(500);
    await session.execute('document.querySelector(\'button[aria-label^="Abrir assistente Ilvara"]\')?.click()');
    await sleep(1_500);
    shot('assistant-panel');
    console.log(`  screenshots in ${options.shots}`);
  }
} catch (error) {
  console.error(`workspace at rest: ${error.stack ?? error}`);
  if (app?.driver?.output) console.error(`--- driver and app output (tail) ---\n${app.driver.output.slice(-3000)}`);
  process.exitCode = 1;
} finally {
  await app?.close();
  await standIn?.stop();
}
// A program that outlived its driver must not keep this script waiting on its pipes.
process.exit(process.exitCode ?? 0);

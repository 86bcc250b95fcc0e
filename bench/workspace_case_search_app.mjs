// A keystroke in the cases view's search over a large office, in the real program (WebKitGTK under
// the test desktop, driven through WebKitWebDriver), signed in with the development identity against
// the stand-in holding 5,000 cases and 20,000 deadlines. The page times each keystroke from the input
// event to the first task after the next frame. Target: p95 ≤ 50 ms.
//
//   scripts/test-env -- node bench/workspace_case_search_app.mjs --app build/norvalesk_dev_identity
//        [--cases 5000] [--deadlines 20000] [--verbose] [--renderer shm|dmabuf]
import { parseArgs } from 'node:util';

import { spawnStandIn } from '../tests/service/harness.mjs';
import { leavePageAndWait, waitForBridge } from '../tests/e2e/lib/app.mjs';
import { launch } from '../tests/e2e/lib/webdriver.mjs';
import { deadlinesFor, instrument, report, SEARCH_LABEL, TYPED } from './lib/case-search.mjs';
import { chosenRenderers, PROGRAMS_CHOICE, RENDERERS, rendererEnv } from './lib/renderer.mjs';
import { lawyerProfile } from './lib/workspace-page.mjs';

const { values: options } = parseArgs({
  options: {
    app: { type: 'string' }, cases: { type: 'string', default: '5000' }, deadlines: { type: 'string', default: '20000' },
    verbose: { type: 'boolean', default: false },
    renderer: { type: 'string', default: PROGRAMS_CHOICE },
  },
});
if (!options.app) {
  console.error('usage: node bench/workspace_case_search_app.mjs --app build/norvalesk_dev_identity');
  process.exit(2);
}
const caseCount = Number(options.cases);
const deadlineCount = Number(options.deadlines);
const BACKSPACE = '\uE003';
const [renderer] = chosenRenderers(options.renderer, { both: false });

let standIn;
let app;
try {
  standIn = await spawnStandIn();
  await standIn.generateCases(caseCount, 'Gerado');
  const listed = await (await fetch(`${standIn.url}/cases`, { headers: { 'X-Dev-User-Id': 'dev-user' } })).json();
  await standIn.patchState({
    profile: lawyerProfile({ oabNumber: '123456', oabState: 'SP' }),
    deadlines: deadlinesFor(listed.cases.map((item) => item.id), deadlineCount),
  });
  app = await launch({ binary: options.app, args: ['--automation'], scriptTimeoutMs: 60_000, env: rendererEnv(renderer) });
  const session = app.session;
  await waitForBridge(session, { timeoutMs: 30_000 });
  await session.execute('localStorage.clear(); localStorage.setItem("norvalesk.api_base_url_override", arguments[0])', standIn.url);
  await leavePageAndWait(session, 'location.replace("index.html")');
  await session.waitFor(
    'const b = [...document.querySelectorAll("aside nav button")].find((x) => x.textContent.trim() === "Meus casos"); if (b) b.click(); return !!b;',
    { timeoutMs: 30_000, what: 'the sidebar entry «Meus casos»' },
  );
  await session.waitFor('return document.querySelector("main")?.textContent.includes(arguments[0])', { timeoutMs: 60_000, what: 'the whole list' },
    `${listed.cases.length} casos no Norvalesk`);
  // The deadlines come after the cases; let both settle before timing.
  await session.executeAsync('const done = arguments[0]; setTimeout(() => requestAnimationFrame(() => setTimeout(done)), 1000)');
  await session.execute(`(${instrument})(arguments[0])`, SEARCH_LABEL);
  const field = await session.findElement(`input[aria-label="${SEARCH_LABEL}"]`);
  for (const key of [...TYPED, ...Array(TYPED.length).fill(BACKSPACE)]) {
    const before = await session.execute('return window.__searchMarks.length');
    await session.sendKeysToElement(field, key);
    await session.waitFor('const m = window.__searchMarks; return m.length > arguments[0] && m.at(-1).drawn !== null',
      { timeoutMs: 60_000, what: 'the keystroke drawn' }, before);
  }
  report(`the real program, ${RENDERERS[renderer].what}`, listed.cases.length, deadlineCount, await session.execute('return window.__searchMarks'), options);
} finally {
  await app?.close();
  await standIn?.stop();
}
// A program that outlived its driver must not keep this script waiting on its pipes.
process.exit(process.exitCode ?? 0);

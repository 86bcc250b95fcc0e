// A keystroke in the cases view's search over a large office: the built workspace page in
// Chromium, signed in with the development identity against the stand-in, which holds 5,000
// cases and 20,000 deadlines. The page measures each keystroke from the input event to the first
// task after the next frame (the filter, React's render and commit, layout, paint).
// Target: p95 ≤ 50 ms.
//
//   node bench/workspace_case_search.mjs [--cases 5000] [--deadlines 20000] [--verbose]
import { parseArgs } from 'node:util';

import { median, percentile } from './lib/measure.mjs';
import { lawyerProfile, withWorkspacePage } from './lib/workspace-page.mjs';

const { values: options } = parseArgs({
  options: { cases: { type: 'string', default: '5000' }, deadlines: { type: 'string', default: '20000' }, verbose: { type: 'boolean', default: false } },
});
const caseCount = Number(options.cases);
const deadlineCount = Number(options.deadlines);
const TARGET_MS = 50;
// Typed, then erased: every keystroke narrows or widens the list.
const TYPED = 'gerado 12';

const PROFILE = lawyerProfile({ oabNumber: '123456', oabState: 'SP' });

function deadlinesFor(caseIds) {
  return Array.from({ length: deadlineCount }, (_, index) => {
    const days = (index * 37) % 90 - 20;
    return {
      id: `dl-${index}`, caseId: caseIds[(index * 13) % caseIds.length], caseTitle: null, cnj: '00008323520184013202',
      description: 'Prazo', movementDate: null, days: 15, businessDays: true,
      dueDate: new Date(Date.parse('2025-01-01T00:00:00Z') + days * 86_400_000).toISOString().slice(0, 10),
      daysRemaining: index % 17 === 0 ? null : days, state: index % 11 === 0 ? 'descartado' : 'detectado',
      createdAt: new Date(Date.parse('2024-01-01T00:00:00Z') + index * 60_000).toISOString(),
    };
  });
}

// Marks each input event in the search field and the first task after the frame that follows it.
function instrument() {
  const marks = [];
  window.__searchMarks = marks;
  document.addEventListener('input', (event) => {
    if (event.target?.getAttribute?.('aria-label') !== 'Buscar casos por nome ou número do processo') return;
    const mark = { start: performance.now(), drawn: null };
    marks.push(mark);
    requestAnimationFrame(() => setTimeout(() => (mark.drawn = performance.now())));
  }, true);
}

await withWorkspacePage('case-search', async ({ standIn, openPage }) => {
  await standIn.generateCases(caseCount, 'Gerado');
  const listed = await (await fetch(`${standIn.url}/cases`, { headers: { 'X-Dev-User-Id': 'dev-user' } })).json();
  await standIn.patchState({ profile: PROFILE, deadlines: deadlinesFor(listed.cases.map((item) => item.id)) });
  const page = await openPage(instrument);
  // The deadlines come after the cases; keystrokes are timed once both are in and drawn.
  const deadlinesRead = page.waitForResponse((response) => new URL(response.url()).pathname.endsWith('/deadlines'), { timeout: 60_000 });
  await page.getByRole('button', { name: 'Meus casos', exact: true }).click();
  await (await deadlinesRead).finished();
  const field = page.getByLabel('Buscar casos por nome ou número do processo');
  await field.waitFor({ timeout: 60_000 });
  await page.getByText(`${listed.cases.length} casos no Norvalesk`).waitFor({ timeout: 60_000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 200))));
  await field.focus();
  for (const key of [...TYPED].map((char) => (char === ' ' ? 'Space' : char)).concat(Array(TYPED.length).fill('Backspace'))) {
    const count = await page.evaluate(() => window.__searchMarks.length);
    await page.keyboard.press(key);
    await page.waitForFunction((before) => window.__searchMarks.length > before && window.__searchMarks.at(-1).drawn !== null, count, { timeout: 60_000 });
  }
  const timings = (await page.evaluate(() => window.__searchMarks)).map((mark) => mark.drawn - mark.start);
  if (options.verbose) console.log(timings.map((t) => t.toFixed(0)).join(" "));
  console.log(`case search: ${listed.cases.length} cases, ${deadlineCount} deadlines, ${timings.length} keystrokes`);
  console.log(`  input → next frame: median ${median(timings).toFixed(1)} ms, p95 ${percentile(timings, 0.95).toFixed(1)} ms, max ${Math.max(...timings).toFixed(1)} ms`);
  const p95 = percentile(timings, 0.95);
  console.log(`  target p95 ≤ ${TARGET_MS} ms: ${p95 <= TARGET_MS ? 'met' : 'MISSED'}`);
});

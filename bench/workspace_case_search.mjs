// A keystroke in the cases view's search over a large office: the built workspace page in
// Chromium, signed in with the development identity against the stand-in, which holds 5,000
// cases and 20,000 deadlines. The page measures each keystroke from the input event to the first
// task after the next frame (the filter, React's render and commit, layout, paint).
// Target: p95 ≤ 50 ms.
//
//   node bench/workspace_case_search.mjs [--cases 5000] [--deadlines 20000] [--verbose]
import { parseArgs } from 'node:util';

import { deadlinesFor, instrument, report, SEARCH_LABEL, TYPED } from './lib/case-search.mjs';
import { lawyerProfile, withWorkspacePage } from './lib/workspace-page.mjs';

const { values: options } = parseArgs({
  options: { cases: { type: 'string', default: '5000' }, deadlines: { type: 'string', default: '20000' }, verbose: { type: 'boolean', default: false } },
});
const caseCount = Number(options.cases);
const deadlineCount = Number(options.deadlines);
const PROFILE = lawyerProfile({ oabNumber: '123456', oabState: 'SP' });

await withWorkspacePage('case-search', async ({ standIn, openPage }) => {
  await standIn.generateCases(caseCount, 'Gerado');
  const listed = await (await fetch(`${standIn.url}/cases`, { headers: { 'X-Dev-User-Id': 'dev-user' } })).json();
  await standIn.patchState({ profile: PROFILE, deadlines: deadlinesFor(listed.cases.map((item) => item.id), deadlineCount) });
  const page = await openPage(instrument, SEARCH_LABEL);
  // The deadlines come after the cases; keystrokes are timed once both are in and drawn.
  const deadlinesRead = page.waitForResponse((response) => new URL(response.url()).pathname.endsWith('/deadlines'), { timeout: 60_000 });
  await page.getByRole('button', { name: 'Meus casos', exact: true }).click();
  await (await deadlinesRead).finished();
  const field = page.getByLabel(SEARCH_LABEL);
  await field.waitFor({ timeout: 60_000 });
  await page.getByText(`${listed.cases.length} casos no Norvalesk`).waitFor({ timeout: 60_000 });
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 200))));
  await field.focus();
  for (const key of [...TYPED].map((char) => (char === ' ' ? 'Space' : char)).concat(Array(TYPED.length).fill('Backspace'))) {
    const count = await page.evaluate(() => window.__searchMarks.length);
    await page.keyboard.press(key);
    await page.waitForFunction((before) => window.__searchMarks.length > before && window.__searchMarks.at(-1).drawn !== null, count, { timeout: 60_000 });
  }
  report('Chromium', listed.cases.length, deadlineCount, await page.evaluate(() => window.__searchMarks), options);
});

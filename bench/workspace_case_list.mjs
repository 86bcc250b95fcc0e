// The cases list's rules over a large office: 5,000 cases and 20,000 deadlines turned into the
// shown page (next deadline of each case, status, bucket and search filters, one of the five sort
// orders, the page of 20), the model bundled from the workspace's source and run in node.
// Each run changes the search or the sort as the lawyer would. Target: p95 ≤ 20 ms.
//
//   node bench/workspace_case_list.mjs [--cases 5000] [--deadlines 20000] [--runs 60]
import { mkdtemp, rm } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { performance } from 'node:perf_hooks';

import { median, percentile } from './lib/measure.mjs';

const { values: options } = parseArgs({
  options: { cases: { type: 'string', default: '5000' }, deadlines: { type: 'string', default: '20000' }, runs: { type: 'string', default: '60' } },
});
const caseCount = Number(options.cases);
const deadlineCount = Number(options.deadlines);
const runs = Number(options.runs);
const TARGET_MS = 20;

const root = path.dirname(fileURLToPath(import.meta.url));
const webRoot = path.join(root, '..', 'web');
const vite = await import(pathToFileURL(createRequire(path.join(webRoot, 'package.json')).resolve('vite')).href);

// The model as the page ships it: one bundle of the module and what it imports.
async function bundledModel(folder) {
  await vite.build({
    configFile: false,
    logLevel: 'warn',
    root: webRoot,
    build: {
      outDir: folder,
      emptyOutDir: true,
      minify: true,
      lib: { entry: path.join(webRoot, 'workspace/stores/case-list-model.ts'), formats: ['es'], fileName: () => 'model.mjs' },
    },
  });
  return import(pathToFileURL(path.join(folder, 'model.mjs')).href);
}

const WORDS = ['Ação', 'de', 'cobrança', 'Silva', 'Souza', 'Banco', 'Alfa', 'revisional', 'alimentos', 'Oliveira', 'execução', 'fiscal'];

function officeRecords() {
  const start = Date.parse('2020-01-01T00:00:00Z');
  const cases = Array.from({ length: caseCount }, (_, index) => ({
    id: `case-${index.toString(36)}`,
    title: index % 50 === 0 ? null : `${WORDS[index % WORDS.length]} ${WORDS[(index * 7) % WORDS.length]} ${index}`,
    cnj: index % 3 === 0 ? null : String(10_000_000_000_000_000_000n + BigInt(index) * 7_919n).slice(0, 20),
    createdAt: new Date(start + (index % 1500) * 86_400_000).toISOString(),
    archivedAt: index % 9 === 0 ? '2024-06-01T00:00:00.000Z' : null,
  }));
  const deadlines = Array.from({ length: deadlineCount }, (_, index) => {
    const days = (index * 37) % 90 - 20;
    return {
      id: `dl-${index.toString(36)}`,
      caseId: cases[(index * 13) % caseCount].id,
      dueDate: new Date(Date.parse('2025-01-01T00:00:00Z') + days * 86_400_000).toISOString().slice(0, 10),
      createdAt: new Date(start + index * 60_000).toISOString(),
      state: index % 11 === 0 ? 'descartado' : 'detectado',
      daysRemaining: index % 17 === 0 ? null : days,
    };
  });
  return { cases, deadlines };
}

const SORTS = ['name-asc', 'name-desc', 'newest', 'oldest', 'deadline'];
const SEARCHES = ['', 's', 'si', 'sil', 'silva', '123', 'ação', ''];

const folder = await mkdtemp(path.join(tmpdir(), 'case-list-bench-'));
try {
  const model = await bundledModel(folder);
  const { cases, deadlines } = officeRecords();
  const shownPage = (run) => {
    const next = model.nextDeadlines(deadlines);
    const filters = { status: run % 4 === 0 ? 'active' : 'all', deadline: run % 6 === 0 ? 'next7' : 'all', search: SEARCHES[run % SEARCHES.length] };
    const sorted = model.sortCases(model.filterCases(cases, next, filters), SORTS[run % SORTS.length], next);
    return model.paginate(sorted, 1 + (run % 3));
  };
  for (let run = 0; run < 20; run += 1) shownPage(run);
  const times = [];
  let shown = 0;
  for (let run = 0; run < runs; run += 1) {
    const begin = performance.now();
    shown += shownPage(run).items.length;
    times.push(performance.now() - begin);
  }
  const p95 = percentile(times, 0.95);
  console.log(`case list: ${caseCount} cases, ${deadlineCount} deadlines, ${runs} runs (${shown} rows shown)`);
  console.log(`  median ${median(times).toFixed(2)} ms, p95 ${p95.toFixed(2)} ms, max ${Math.max(...times).toFixed(2)} ms (target p95 ≤ ${TARGET_MS} ms)`);
  if (p95 > TARGET_MS) process.exitCode = 1;
} finally {
  await rm(folder, { recursive: true, force: true });
}

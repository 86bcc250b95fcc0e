// What the two case-search benchmarks (Chromium and the real program) share: the office they
// load, the keystrokes, the page's own timing of each one and the summary.
import { median, percentile } from './measure.mjs';

export const TARGET_MS = 50;
// Typed, then erased: every keystroke narrows or widens the list.
export const TYPED = 'gerado 12';
export const SEARCH_LABEL = 'Buscar casos por nome ou número do processo';

export function deadlinesFor(caseIds, count) {
  return Array.from({ length: count }, (_, index) => {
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

// Runs in the page: marks each input event in the search field and the first task after the
// frame that follows it.
export function instrument(label) {
  const marks = [];
  window.__searchMarks = marks;
  document.addEventListener('input', (event) => {
    if (event.target?.getAttribute?.('aria-label') !== label) return;
    const mark = { start: performance.now(), drawn: null };
    marks.push(mark);
    requestAnimationFrame(() => setTimeout(() => (mark.drawn = performance.now())));
  }, true);
}

export function report(where, cases, deadlines, marks, { verbose = false } = {}) {
  const timings = marks.map((mark) => mark.drawn - mark.start);
  if (verbose) console.log(timings.map((t) => t.toFixed(0)).join(' '));
  const p95 = percentile(timings, 0.95);
  console.log(`case search (${where}): ${cases} cases, ${deadlines} deadlines, ${timings.length} keystrokes`);
  console.log(`  input → next frame: median ${median(timings).toFixed(1)} ms, p95 ${p95.toFixed(1)} ms, max ${Math.max(...timings).toFixed(1)} ms`);
  console.log(`  target p95 ≤ ${TARGET_MS} ms: ${p95 <= TARGET_MS ? 'met' : 'MISSED'}`);
}

// The agenda's month grid with 2,000 calendar events: the built workspace page in Chromium, signed
// in with the development identity against the stand-in, whose connected calendar holds the events
// in the shown month and the next. The page itself measures each month switch, from the moment the
// events answer's body has been read to the first task after the frame that draws the grid and
// the day panel (parsing, placing, React's render and commit, layout, paint). Target: median ≤ 100 ms.
//
//   node bench/workspace_agenda_grid.mjs [--events 2000] [--runs 10]
import { parseArgs } from 'node:util';

import { median, percentile } from './lib/measure.mjs';
import { lawyerProfile, withWorkspacePage } from './lib/workspace-page.mjs';

const { values: options } = parseArgs({ options: { events: { type: 'string', default: '2000' }, runs: { type: 'string', default: '10' } } });
const eventCount = Number(options.events);
const runs = Number(options.runs);
const TARGET_MS = 100;

const PROFILE = lawyerProfile();

// Spread over the 42 days of this month's grid and the next month's, a tenth of them all-day.
function calendarEvents(count) {
  const now = new Date();
  const first = new Date(now.getFullYear(), now.getMonth(), 1 - new Date(now.getFullYear(), now.getMonth(), 1).getDay());
  return Array.from({ length: count }, (_, index) => {
    const day = new Date(first.getFullYear(), first.getMonth(), first.getDate() + (index % 70), 8 + (index % 10), (index * 7) % 60);
    const allDay = index % 10 === 0;
    const date = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}`;
    return {
      id: `evt-${index}`,
      title: `Compromisso ${index} — audiência de instrução do processo`,
      start: allDay ? date : day.toISOString(),
      end: allDay ? date : new Date(day.getTime() + 3_600_000).toISOString(),
      all_day: allDay,
      location: index % 3 === 0 ? 'Fórum Central, sala 4' : '',
      attendees: index % 2 === 0 ? [{ email: 'a@example.com' }, { email: 'b@example.com' }] : [],
      description_preview: index % 4 === 0 ? 'Levar as cópias do processo e a procuração assinada.' : '',
      web_link: `https://calendar.google.com/event?eid=${index}`,
    };
  });
}

// Marks each events answer's arrival and the first task after the frame that shows its grid.
function instrument() {
  const marks = [];
  window.__gridMarks = marks;
  const original = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const response = await original(input, init);
    const url = typeof input === 'string' ? input : input.url;
    if (url.includes('/office/calendar/events')) {
      const mark = { arrived: null, drawn: null };
      marks.push(mark);
      // The clock starts once the body is in: what follows is parsing, layout in the grid and drawing.
      const text = response.text.bind(response);
      response.text = async () => {
        const body = await text();
        mark.arrived = performance.now();
        return body;
      };
      const observer = new MutationObserver(() => {
        if (document.querySelector('[data-day]') === null) return;
        observer.disconnect();
        requestAnimationFrame(() => setTimeout(() => (mark.drawn = performance.now())));
      });
      observer.observe(document.body, { childList: true, subtree: true });
    }
    return response;
  };
}

await withWorkspacePage('agenda-grid', async ({ standIn, openPage }) => {
  await standIn.patchState({
    profile: PROFILE,
    calendar: {
      connected: true, email: 'agenda@escritorio.com.br', provider: 'google', connected_at: '2026-12-01T12:00:00.000Z',
      agent_can_read: true, agent_can_send: false, oauth: { google: true, microsoft: true },
    },
    calendarEvents: calendarEvents(eventCount),
  });
  const page = await openPage(instrument);
  await page.getByRole('button', { name: 'Agenda', exact: true }).click();
  await page.locator('[data-day]').first().waitFor({ timeout: 60_000 });
  const shown = await page.evaluate(() => window.__gridMarks.length);
  for (let index = 0; index < runs; index += 1) {
    await page.getByRole('button', { name: index % 2 === 0 ? 'Próximo mês' : 'Mês anterior' }).click();
    await page.waitForFunction((count) => window.__gridMarks.length === count && window.__gridMarks.at(-1).drawn !== null, shown + index + 1, { timeout: 60_000 });
  }
  const marks = await page.evaluate(() => window.__gridMarks);
  const timings = marks.slice(shown).map((mark) => mark.drawn - mark.arrived);
  const cellEvents = await page.locator('[data-day] span.truncate').count();
  const med = median(timings);
  console.log(`agenda grid, ${eventCount} events in the window, ${runs} month switches (${cellEvents} event lines in the last grid)`);
  console.log(`  answer read → grid drawn: median ${med.toFixed(1)} ms, p90 ${percentile(timings, 0.9).toFixed(1)} ms, max ${Math.max(...timings).toFixed(1)} ms`);
  console.log(`  target ≤ ${TARGET_MS} ms: ${med <= TARGET_MS ? 'met' : 'MISSED'}`);
});

// What the stand-in computes as the service would: deadline dates from the movement and today,
// a job's next run from its cron line, search hits from the processes' parties, a party's person
// type only when the source gives it, the office's activity, and the assistant's answers.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';

import { nextRun } from './cron.mjs';
import { addDays, daysRemaining, dueDate, today } from './dates.mjs';
import { spawnStandIn } from './harness.mjs';
import { KNOWN_CNJ, PILOT_CASE_ID } from './state.mjs';

const DEV = { 'X-Dev-User-Id': 'dev-user', 'Content-Type': 'application/json' };
let service;

async function api(path, { method = 'GET', body } = {}) {
  const response = await fetch(`${service.url}${path}`, { method, headers: DEV, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: response.status, body: response.status === 204 ? null : await response.json() };
}

describe('dates and cron lines', () => {
  test('a deadline ends after its days, in business days over weekends or rolled off a weekend', () => {
    for (const [movement, days, business, due] of [
      ['2026-12-11', 5, true, '2026-12-18'], // Friday + 5 weekdays
      ['2026-12-11', 1, true, '2026-12-14'], // the next weekday
      ['2026-12-14', 5, false, '2026-12-21'], // ends on Saturday: Monday
      ['2026-12-14', 3, false, '2026-12-17'],
      ['2026-12-14', null, true, null],
      [null, 5, true, null],
    ]) assert.equal(dueDate(movement, days, business), due, `${movement} + ${days} ${business ? 'business' : 'calendar'} days`);
    assert.equal(daysRemaining(addDays(today(), -2)), -2);
    assert.equal(daysRemaining(today()), 0);
    assert.equal(daysRemaining(null), null);
  });

  test('the next run is the first minute after now that the line matches, in UTC', () => {
    const now = new Date('2026-12-17T23:37:10Z'); // a Thursday
    for (const [line, next] of [
      ['0 9 * * 1-5', '2026-12-18T09:00:00.000Z'],
      ['*/15 * * * *', '2026-12-17T23:45:00.000Z'],
      ['30 8 1 * *', '2027-01-01T08:30:00.000Z'],
      ['0 12 * * 7', '2026-12-20T12:00:00.000Z'], // 7 is Sunday too
      ['5 4 13 * 5', '2026-12-18T04:05:00.000Z'], // day 13 or a Friday, whichever comes first
      ['0 0 30 2 *', null], // never
      ['61 * * * *', null],
      ['0 9 * *', null],
    ]) assert.equal(nextRun(line, now)?.toISOString() ?? null, next, line);
  });
});

describe('records of the service', () => {
  before(async () => {
    service = await spawnStandIn();
  });
  after(() => service?.stop());
  beforeEach(() => service.reset());

  test('deadlines count their days left from today, and again after a correction', async () => {
    const [listed] = (await api('/deadlines')).body.deadlines;
    assert.equal(listed.id, 'dl-1');
    assert.equal(listed.dueDate, dueDate(listed.movementDate, listed.days, listed.businessDays));
    assert.equal(listed.daysRemaining, daysRemaining(listed.dueDate));
    assert.ok(listed.daysRemaining >= 3 && listed.daysRemaining <= 5, `${listed.daysRemaining} days left`);

    const corrected = (await api('/deadlines/dl-1/edit', { method: 'POST', body: { days: 1 } })).body.deadline;
    assert.equal(corrected.dueDate, dueDate(listed.movementDate, 1, true));
    assert.equal(corrected.daysRemaining, daysRemaining(corrected.dueDate));
    assert.ok(corrected.daysRemaining < 0);
    assert.deepEqual((await api('/deadlines')).body.deadlines[0], corrected);
  });

  test('a job runs next when its cron line says; a line that is not one is refused', async () => {
    const created = await api('/jobs', { method: 'POST', body: { conversation_id: 'conv-1', prompt: 'Resumo dos prazos', schedule: '0 11 * * 1' } });
    assert.equal(created.status, 201);
    const next = new Date(created.body.job.nextRunAt);
    assert.equal(next.getUTCDay(), 1);
    assert.equal(next.toISOString().slice(11), '11:00:00.000Z');
    assert.ok(next - Date.now() > 0 && next - Date.now() <= 7 * 86_400_000);
    for (const schedule of ['0 25 * * *', 'every monday', '* * * *']) {
      assert.equal((await api('/jobs', { method: 'POST', body: { conversation_id: 'conv-1', prompt: 'x', schedule } })).status, 400, schedule);
    }
  });

  test('the search finds a process by its number and a party by its name', async () => {
    const search = async (q) => (await api(`/search?q=${encodeURIComponent(q)}&caseId=${PILOT_CASE_ID}`)).body.results;
    assert.deepEqual(await search('maria'), [
      { type: 'party', id: `${PILOT_CASE_ID}:Maria Souza`, title: 'Maria Souza', snippet: 'Caso piloto · 0000832-35.2018.4.01.3202' },
    ]);
    assert.deepEqual((await search('0000832-35')).map((hit) => [hit.type, hit.id]), [['process', KNOWN_CNJ]]);
    assert.deepEqual(await search('ninguém'), []);
  });

  test('a party whose kind the source does not give has a null person type', async () => {
    const cnj = '10000012220248260100';
    await fetch(`${service.origin}/__stand-in/cases/source`, {
      method: 'POST', headers: DEV,
      body: JSON.stringify({ processes: [{ cnj, title: 'Silva x Banco', parties: [{ name: 'Banco Alfa S.A.', roles: [{ label: 'Réu', pole: 'PASSIVO' }] }] }] }),
    });
    await api('/cases/import-by-cnj', { method: 'POST', body: { cnj } });
    const added = (await api('/cases')).body.cases.find((item) => item.cnj === cnj);
    const detail = (await api(`/cases/${added.id}`)).body.case;
    assert.equal(detail.process.parties[0].personType, null);
    const pilot = (await api(`/cases/${PILOT_CASE_ID}`)).body.case;
    assert.deepEqual(pilot.process.parties.map((party) => party.personType), ['FISICA', 'JURIDICA']);
  });

  test("the lawyer's own actions enter the activity record, newest first", async () => {
    await api('/cases/import-by-cnj', { method: 'POST', body: { cnj: KNOWN_CNJ } });
    await api('/deadlines/dl-1/discard', { method: 'POST', body: {} });
    const events = (await api('/activity')).body.events;
    assert.deepEqual(events.slice(0, 2).map(({ event, detail }) => [event, detail]), [
      ['deadline_discarded', { cnj: KNOWN_CNJ }],
      ['case_imported_by_cnj', { cnj: KNOWN_CNJ }],
    ]);
    assert.ok(Date.parse(events[0].createdAt) >= Date.parse(events[1].createdAt));
  });
});

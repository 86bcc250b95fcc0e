// What the stand-in computes as the service would: deadline dates from the movement and today,
// a job's next run from its cron line, search hits from the processes' parties, a party's person
// type only when the source gives it, the office's activity, and the assistant's answers.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { nextRun } from './cron.mjs';
import { addDays, daysBetween, daysRemaining, dueDate, easter, isWorkingDay, nextWorkingDay, today, workingDaysAfter } from './dates.mjs';
import { spawnStandIn } from './harness.mjs';
import { officeSeed } from './office-seed.mjs';
import { KNOWN_CNJ, PILOT_CASE_ID, PILOT_WORKING_DAYS_LEFT, seed } from './state.mjs';

const DEV = { 'X-Dev-User-Id': 'dev-user', 'Content-Type': 'application/json' };
let service;

async function api(path, { method = 'GET', body } = {}) {
  const response = await fetch(`${service.url}${path}`, { method, headers: DEV, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: response.status, body: response.status === 204 ? null : await response.json() };
}

describe('dates and cron lines', () => {
  test('a deadline ends after its days: working days skip weekends, national holidays and the recess; calendar days roll off them', () => {
    for (const [movement, days, business, due] of [
      ['2026-12-11', 5, true, '2026-12-18'], // Friday + 5 weekdays
      ['2026-12-11', 1, true, '2026-12-14'], // the next weekday
      ['2026-12-18', 1, true, '2027-02-01'], // the recess runs from 20/12 to 31/1
      ['2026-12-10', 15, true, '2027-02-11'], // six days before the recess, nine after it
      ['2027-01-15', 2, true, '2027-02-02'], // published in the recess: counted from its end
      ['2026-04-02', 1, true, '2026-04-06'], // Good Friday (Easter on 5 April 2026)
      ['2026-04-20', 1, true, '2026-04-22'], // Tiradentes, a Tuesday
      ['2026-11-19', 1, true, '2026-11-23'], // Consciência Negra, a Friday
      ['2026-09-04', 1, true, '2026-09-08'], // Independência, a Monday
      ['2026-02-13', 1, true, '2026-02-16'], // Carnival Monday is an optional day off, not a holiday
      ['2026-06-03', 1, true, '2026-06-04'], // so is Corpus Christi
      ['2026-12-14', 5, false, '2027-02-01'], // ends on Saturday 19/12, the recess follows
      ['2026-08-28', 10, false, '2026-09-08'], // ends on the Monday holiday
      ['2026-12-14', 3, false, '2026-12-17'],
      ['2026-12-14', null, true, null],
      [null, 5, true, null],
    ]) assert.equal(dueDate(movement, days, business), due, `${movement} + ${days} ${business ? 'business' : 'calendar'} days`);
    assert.deepEqual(['2024', '2025', '2026', '2027', '2038'].map((year) => easter(Number(year))), ['2024-03-31', '2025-04-20', '2026-04-05', '2027-03-28', '2038-04-25']);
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

// Days of a year the seeds are built on: weekdays and weekends, the days around the national
// holidays, Carnival, and the recess from its eve to its last day.
const SEED_DAYS = [
  '2026-12-18', '2026-12-19', '2026-12-20', '2026-12-25', '2026-12-31', '2027-01-01', '2027-01-15', '2027-01-29', '2027-01-31',
  '2027-02-01', '2027-02-08', '2027-03-25', '2027-03-26', '2027-04-21', '2027-05-01', '2027-06-14', '2027-09-06', '2027-09-07',
  '2027-10-11', '2027-11-02', '2027-11-15', '2027-11-19', '2027-11-20', '2027-12-17',
];

describe('the seeds on any day of the year', () => {
  const counted = (deadline, day) => {
    const due = dueDate(deadline.movementDate, deadline.days, deadline.businessDays);
    return { due, left: due && daysBetween(day, due) };
  };

  for (const day of SEED_DAYS) {
    test(`built on ${day}`, () => {
      const working = isWorkingDay(day);
      const first = nextWorkingDay(day);

      const [pilot] = seed(day).deadlines;
      const ends = counted(pilot, day);
      assert.equal(pilot.id, 'dl-1');
      assert.equal(ends.due, workingDaysAfter(day, PILOT_WORKING_DAYS_LEFT), 'the pilot deadline: a few working days left');
      assert.ok(ends.left >= PILOT_WORKING_DAYS_LEFT, `${ends.left} days left`);

      const office = officeSeed(day);
      const byId = new Map(office.deadlines.map((deadline) => [deadline.id, counted(deadline, day)]));
      assert.deepEqual([...byId.keys()], ['dl-1', 'dl-2', 'dl-3', 'dl-4', 'dl-5']);
      // Due today on a working day, else on the first day deadlines run again.
      assert.equal(byId.get('dl-2').due, first);
      if (working) assert.equal(byId.get('dl-2').left, 0);
      assert.equal(byId.get('dl-3').due, workingDaysAfter(first, 1));
      assert.ok(byId.get('dl-4').left > 7, 'twenty calendar days: not urgent');
      assert.deepEqual(byId.get('dl-5'), { due: null, left: null });
      for (const [id, { due }] of byId) if (due) assert.ok(isWorkingDay(due), `${id} ends on ${due}, a day deadlines do not run`);
      for (const deadline of office.deadlines) assert.ok(deadline.movementDate <= day, `${deadline.id} published on ${deadline.movementDate}`);
      for (const record of office.processes.values()) {
        for (const movement of record.movements) assert.ok(movement.date <= day, `${record.cnj}: a movement on ${movement.date}`);
      }
    });
  }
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
    assert.equal(listed.dueDate, workingDaysAfter(today(), PILOT_WORKING_DAYS_LEFT));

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

  test('the meeting minutes export as a PDF and a DOCX that their readers open, holding the minutes', async () => {
    const long = 'Ficou combinado que o escritório apresentará a réplica até o fim do prazo e que a cliente enviará os comprovantes de residência, os extratos bancários e a procuração assinada.';
    const markdown = `# Reunião com Maria Souza (réplica)\n\n- **Ana Lima:** Confirmou o prazo de 15 dias úteis.\n- **Maria Souza:** ${long}\n`;
    const folder = mkdtempSync(path.join(tmpdir(), 'minutes-export-'));
    try {
      const saved = {};
      for (const format of ['pdf', 'docx']) {
        const answer = await api('/meetings/export', { method: 'POST', body: { markdown, filename: 'ata', format } });
        assert.equal(answer.status, 200, format);
        saved[format] = { file: path.join(folder, `ata.${format}`), mime: answer.body.mime };
        writeFileSync(saved[format].file, Buffer.from(answer.body.base64, 'base64'));
      }
      assert.equal(saved.pdf.mime, 'application/pdf');
      assert.equal(saved.docx.mime, 'application/vnd.openxmlformats-officedocument.wordprocessingml.document');

      const read = (command, ...args) => execFileSync(command, args, { encoding: 'utf8', timeout: 30_000 });
      const pdfText = read('pdftotext', '-enc', 'UTF-8', saved.pdf.file, '-');
      assert.equal(pdfText.split('\n')[0], 'Reunião com Maria Souza (réplica)');
      const flat = (text) => text.replace(/\s+/g, ' ');
      assert.ok(flat(pdfText).includes(`• Maria Souza: ${long}`), pdfText);

      // unzip -t checks every entry against its CRC-32.
      assert.match(read('unzip', '-t', saved.docx.file), /No errors detected/);
      assert.deepEqual(read('unzip', '-Z1', saved.docx.file).trim().split('\n'), ['[Content_Types].xml', '_rels/.rels', 'word/document.xml']);
      const body = read('unzip', '-p', saved.docx.file, 'word/document.xml');
      const paragraphs = [...body.matchAll(/<w:t xml:space="preserve">([^<]*)<\/w:t>/g)].map((match) => match[1]);
      assert.deepEqual(paragraphs, ['Reunião com Maria Souza (réplica)', '', '• Ana Lima: Confirmou o prazo de 15 dias úteis.', `• Maria Souza: ${long}`]);
      assert.match(read('unzip', '-p', saved.docx.file, '\\[Content_Types].xml') /* unzip reads [] as a pattern */, /PartName="\/word\/document.xml"/);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
    const refused = await api('/meetings/export', { method: 'POST', body: { markdown, filename: 'ata', format: 'odt' } });
    assert.equal(refused.status, 422);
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

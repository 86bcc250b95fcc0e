// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn } from '../../../tests/service/harness.mjs';
import { cnjCheckDigits } from '../utils/cnj';
import { AWKWARD_ENCODED, AWKWARD_ID, clientFor, expectWire, type WireCase } from './test-kit';

function withCheckDigits(sequence: string, rest: string): string {
  const check = cnjCheckDigits(`${sequence}00${rest}`);
  return `${sequence}${String(check).padStart(2, '0')}${rest}`;
}

const PILOT = '00000000-0000-4000-8000-000000000003';
const CNJ = '00008323520184013202';

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

const WIRE: WireCase[] = [
  { name: 'readCurrentOrganization', call: (c) => c.readCurrentOrganization(), method: 'GET', url: '/organizations/current', body: null },
  { name: 'updateCurrentOrganization', call: (c) => c.updateCurrentOrganization('Novo'), method: 'PUT', url: '/organizations/current', body: { name: 'Novo' } },
  { name: 'lookupProcess', call: (c) => c.lookupProcess(CNJ), method: 'POST', url: '/processes/lookup', body: { cnj: CNJ } },
  { name: 'searchProcesses', call: (c) => c.searchProcesses({ oab: '1/SP', page: 2 }), method: 'POST', url: '/processes/search', body: { oab: '1/SP', page: 2 } },
  { name: 'listCases', call: (c) => c.listCases(), method: 'GET', url: '/cases', body: null },
  { name: 'importCasesFromOab without OAB', call: (c) => c.importCasesFromOab(), method: 'POST', url: '/cases/import-from-oab', body: {} },
  { name: 'importCasesFromOab with OAB', call: (c) => c.importCasesFromOab('123/SP'), method: 'POST', url: '/cases/import-from-oab', body: { oab: '123/SP' } },
  { name: 'importCaseByCnj', call: (c) => c.importCaseByCnj(CNJ), method: 'POST', url: '/cases/import-by-cnj', body: { cnj: CNJ } },
  { name: 'archiveCase', call: (c) => c.archiveCase(AWKWARD_ID), method: 'POST', url: `/cases/${AWKWARD_ENCODED}/archive`, body: null },
  { name: 'restoreCase', call: (c) => c.restoreCase(AWKWARD_ID), method: 'POST', url: `/cases/${AWKWARD_ENCODED}/restore`, body: null },
  { name: 'getCaseDetail', call: (c) => c.getCaseDetail(AWKWARD_ID), method: 'GET', url: `/cases/${AWKWARD_ENCODED}`, body: null },
  { name: 'listCaseParties', call: (c) => c.listCaseParties(), method: 'GET', url: '/cases/parties', body: null },
  { name: 'listConversations', call: (c) => c.listConversations(), method: 'GET', url: '/conversations', body: null },
  { name: 'getConversation (encoded too)', call: (c) => c.getConversation(AWKWARD_ID), method: 'GET', url: `/conversations/${AWKWARD_ENCODED}`, body: null },
  { name: 'searchContext in the case', call: (c) => c.searchContext('prazo útil', PILOT), method: 'GET', url: `/search?q=prazo+%C3%BAtil&caseId=${PILOT}`, body: null },
  { name: 'searchContext in the office', call: (c) => c.searchContext('a&b', PILOT, 'office'), method: 'GET', url: `/search?q=a%26b&caseId=${PILOT}&mode=office`, body: null },
  { name: 'listActivity', call: (c) => c.listActivity(), method: 'GET', url: '/activity', body: null },
  { name: 'listMemories', call: (c) => c.listMemories(), method: 'GET', url: '/memories', body: null },
  { name: 'listMemories of a case', call: (c) => c.listMemories('x y'), method: 'GET', url: '/memories?caseId=x+y', body: null },
];

describe('organisation, processes, cases and conversations on the wire', () => {
  it.each(WIRE.map((wire) => [wire.name, wire] as const))('%s', (_name, wire) => expectWire(standIn, wire));
});

describe('answers', () => {
  it('reads the seeded records with their camelCase keys', async () => {
    const client = clientFor(standIn.url);
    expect(await client.readCurrentOrganization()).toEqual({ id: 'org-1', name: 'Escritório Modelo', organizationId: 'org-dev', createdBy: 'dev-user' });
    const [pilot] = await client.listCases();
    expect(Object.keys(pilot!)).toEqual(['id', 'title', 'cnj', 'createdAt', 'archivedAt', 'process']);
    expect((await client.archiveCase(PILOT)).archivedAt).not.toBeNull();
    expect((await client.restoreCase(PILOT)).archivedAt).toBeNull();
    expect((await client.getCaseDetail(PILOT)).process?.parties[0]).toMatchObject({ personType: 'FISICA' });
    expect(await client.importCaseByCnj(CNJ)).toEqual({ imported: false, cnj: CNJ });
    expect(await client.importCasesFromOab()).toMatchObject({ truncated: false });
    const [summary] = await client.listConversations();
    expect((await client.getConversation(summary!.id)).messages.map((m) => m.role)).toEqual(['USER', 'AI']);
  });

  it.each<[string, string, number, string]>([
    ['an invalid number', '00008323520184013201', 422, 'invalid_cnj'],
    ['an unknown process', withCheckDigits('1234567', '20244013202'), 404, 'process_not_found'],
  ])('lookupProcess of %s fails with the service code', async (_case, cnj, status, code) => {
    await expect(clientFor(standIn.url).lookupProcess(cnj)).rejects.toMatchObject({ status, code });
  });
});

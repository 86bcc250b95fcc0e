// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn } from '../../../tests/service/harness.mjs';
import { AWKWARD_ENCODED as ENC, AWKWARD_ID as ID, clientFor, expectWire, type WireCase } from './test-kit';

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

const WIRE: WireCase[] = [
  { name: 'listDeadlines', call: (c) => c.listDeadlines(), method: 'GET', url: '/deadlines', body: null },
  { name: 'analyzeDeadlines', call: (c) => c.analyzeDeadlines(), method: 'POST', url: '/deadlines/analyze', body: {} },
  { name: 'analyzeDeadlinesStatus', call: (c) => c.analyzeDeadlinesStatus(), method: 'GET', url: '/deadlines/analyze/status', body: null },
  { name: 'editDeadline', call: (c) => c.editDeadline(ID, 15), method: 'POST', url: `/deadlines/${ENC}/edit`, body: { days: 15 } },
  { name: 'confirmDeadline', call: (c) => c.confirmDeadline(ID), method: 'POST', url: `/deadlines/${ENC}/confirm`, body: {} },
  { name: 'discardDeadline', call: (c) => c.discardDeadline(ID), method: 'POST', url: `/deadlines/${ENC}/discard`, body: {} },
  { name: 'knowledgeOverview', call: (c) => c.knowledgeOverview(), method: 'GET', url: '/knowledge/overview', body: null },
  {
    name: 'knowledgeAsk in the office sends no case',
    call: (c) => c.knowledgeAsk({ question: 'Qual?', scope: 'office' }),
    method: 'POST',
    url: '/knowledge/query',
    body: { question: 'Qual?', scope: 'office' },
  },
  {
    name: 'knowledgeAsk in a case',
    call: (c) => c.knowledgeAsk({ question: 'Qual?', scope: 'case', caseId: 'c-1' }),
    method: 'POST',
    url: '/knowledge/query',
    body: { question: 'Qual?', scope: 'case', case_id: 'c-1' },
  },
  { name: 'knowledgeFindings without options', call: (c) => c.knowledgeFindings(), method: 'GET', url: '/knowledge/findings', body: null },
  { name: 'knowledgeFindings with no statuses', call: (c) => c.knowledgeFindings({ statuses: [] }), method: 'GET', url: '/knowledge/findings', body: null },
  {
    name: 'knowledgeFindings with every option',
    call: (c) => c.knowledgeFindings({ caseId: 'c 1', statuses: ['approved', 'published'], limit: 50, offset: 0 }),
    method: 'GET',
    url: '/knowledge/findings?case_id=c+1&status=approved%2Cpublished&limit=50&offset=0',
    body: null,
  },
  { name: 'approveKnowledgeFinding', call: (c) => c.approveKnowledgeFinding(ID), method: 'POST', url: `/knowledge/findings/${ENC}/approve`, body: {} },
  { name: 'rejectKnowledgeFinding', call: (c) => c.rejectKnowledgeFinding(ID, 'Sem fonte'), method: 'POST', url: `/knowledge/findings/${ENC}/reject`, body: { reason: 'Sem fonte' } },
  { name: 'knowledgeProvenance', call: (c) => c.knowledgeProvenance(ID), method: 'GET', url: `/knowledge/provenance/${ENC}`, body: null },
  { name: 'publishKnowledge without a case', call: (c) => c.publishKnowledge(), method: 'POST', url: '/knowledge/publications', body: {} },
  { name: 'publishKnowledge of a case', call: (c) => c.publishKnowledge({ caseId: 'c-1' }), method: 'POST', url: '/knowledge/publications', body: { case_id: 'c-1' } },
  { name: 'knowledgePublication', call: (c) => c.knowledgePublication(ID), method: 'GET', url: `/knowledge/publications/${ENC}`, body: null },
  { name: 'knowledgeJob', call: (c) => c.knowledgeJob(ID), method: 'GET', url: `/knowledge/jobs/${ENC}`, body: null },
  { name: 'knowledgeSources', call: (c) => c.knowledgeSources('c/1'), method: 'GET', url: '/knowledge/sources?case_id=c%2F1', body: null },
  { name: 'knowledgeRelationships', call: (c) => c.knowledgeRelationships('Ana Lima', 'c-1'), method: 'GET', url: '/knowledge/relationships?entity=Ana+Lima&case_id=c-1', body: null },
  { name: 'knowledgeRelatedCases', call: (c) => c.knowledgeRelatedCases('c-1'), method: 'GET', url: '/knowledge/related-cases?case_id=c-1', body: null },
  { name: 'reprocessKnowledgeDocument', call: (c) => c.reprocessKnowledgeDocument(ID), method: 'POST', url: `/knowledge/documents/${ENC}/reprocess`, body: {} },
  { name: 'respondDesktopSession refusing', call: (c) => c.respondDesktopSession(ID, { approved: false }), method: 'POST', url: `/desktop/sessions/requests/${ENC}/respond`, body: { approved: false } },
  {
    name: 'respondDesktopSession approving without windows',
    call: (c) => c.respondDesktopSession(ID, { approved: true, window_ids: [], domains: ['tjsp.jus.br'], max_rounds: 10 }),
    method: 'POST',
    url: `/desktop/sessions/requests/${ENC}/respond`,
    body: { approved: true, domains: ['tjsp.jus.br'], max_rounds: 10 },
  },
  { name: 'respondDesktopSessionControl', call: (c) => c.respondDesktopSessionControl('pause'), method: 'POST', url: '/desktop/sessions/controls', body: { action: 'pause' } },
  { name: 'getDesktopSessionView', call: (c) => c.getDesktopSessionView(), method: 'GET', url: '/desktop/sessions/view', body: null },
  { name: 'getDesktopSessionReport', call: (c) => c.getDesktopSessionReport(ID), method: 'GET', url: `/desktop/sessions/${ENC}/report`, body: null },
];

describe('deadlines, knowledge and desktop sessions on the wire', () => {
  it.each(WIRE.map((wire) => [wire.name, wire] as const))('%s', (_name, wire) => expectWire(standIn, wire));
});

describe('against the stand-in', () => {
  it('a deadline is corrected and discarded; an out-of-range correction shows the service message', async () => {
    const client = clientFor(standIn.url);
    const [deadline] = await client.listDeadlines();
    expect((await client.editDeadline(deadline!.id, 30)).days).toBe(30);
    await expect(client.editDeadline(deadline!.id, 0)).rejects.toMatchObject({ status: 400, message: 'days must be between 1 and 3650' });
    expect((await client.discardDeadline(deadline!.id)).state).toBe('descartado');
  });

  it('an approved access request starts a session that the view and the controls see', async () => {
    const client = clientFor(standIn.url);
    expect(await client.respondDesktopSession('req-1', { approved: true, max_rounds: 5 })).toEqual({ status: 'approved' });
    const view = await client.getDesktopSessionView();
    expect(view).toMatchObject({ uid: 'dev-user', session: { lifecycle: 'active', max_rounds: 5 } });
    expect(await client.respondDesktopSessionControl('stop')).toMatchObject({ lifecycle: 'closed', kind: 'stop' });
    expect(await client.respondDesktopSessionControl('pause')).toMatchObject({ kind: 'no_session', lifecycle: null });
    const { steps } = await client.getDesktopSessionReport(view.session!.session_id);
    expect(steps).toMatchObject([{ tool: 'session.decision', parameters: { approved: true } }, { tool: 'session.control', parameters: { action: 'stop' } }]);
    await expect(client.respondDesktopSession('req-1', { approved: true })).rejects.toMatchObject({ code: 'request_expired' });
  });

  it('the review queue and the library split the findings by status', async () => {
    const client = clientFor(standIn.url);
    const queue = await client.knowledgeFindings({ statuses: ['pending_validation', 'validated'], limit: 50 });
    expect(queue.items.map((item) => item.id)).toEqual(['f-1']);
    expect(Object.keys(queue.items[0]!)).toEqual(['id', 'statement', 'status', 'verificationStatus', 'confidence', 'ontologyVersion', 'graphId']);
    expect(await client.publishKnowledge()).toMatchObject({ itemCount: 1 });
  });
});

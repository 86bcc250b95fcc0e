// Deadlines and the knowledge graph (desktop sessions: ../desktop-sessions.mjs).
import { fail, reply, requireText } from '../http-util.mjs';
import { newId, now } from '../state.mjs';

function findDeadline(state, id) {
  return state.deadlines.find((item) => item.id === id) ?? fail(404, 'deadline_not_found', 'deadline not found');
}

function findFinding(state, id) {
  return state.findings.find((item) => item.id === id) ?? fail(404, 'finding_not_found', 'finding not found');
}

const publicFinding = ({ caseId: _caseId, ...finding }) => finding;

export const deadlineRoutes = [
  ['GET', '/deadlines', ({ state }) => ({ deadlines: state.deadlines })],
  ['POST', '/deadlines/analyze', ({ state }) => {
    Object.assign(state.analysis, { running: false, analyzed: state.cases.length, total: state.cases.length, failed: 0, detected: state.deadlines.length, finishedAt: now() });
    return state.analysis;
  }],
  ['GET', '/deadlines/analyze/status', ({ state }) => state.analysis],
  ['POST', '/deadlines/:id/edit', ({ state, params, body }) => {
    const deadline = findDeadline(state, params.id);
    if (!Number.isInteger(body?.days) || body.days < 1 || body.days > 3650) fail(400, 'validation_error', 'days must be between 1 and 3650');
    deadline.days = body.days;
    return { deadline };
  }],
  ['POST', '/deadlines/:id/confirm', ({ state, params }) => ({ deadline: Object.assign(findDeadline(state, params.id), { state: 'confirmado' }) })],
  ['POST', '/deadlines/:id/discard', ({ state, params }) => ({ deadline: Object.assign(findDeadline(state, params.id), { state: 'descartado' }) })],
  ['GET', '/knowledge/overview', ({ state }) => ({
    workspace: { configured: true },
    pendingReview: state.findings.filter((item) => item.status === 'pending_validation').length,
  })],
  ['POST', '/knowledge/query', ({ body }) => {
    const question = requireText(body, 'question');
    if (!['office', 'case', 'public'].includes(body.scope)) fail(422, 'validation_error', 'scope is invalid');
    return { answer: `Resposta para: ${question}`, sources: [{ uri: 'doc://doc-1', title: null }] };
  }],
  ['GET', '/knowledge/findings', ({ state, query }) => {
    const statuses = query.get('status')?.split(',');
    const caseId = query.get('case_id');
    const matching = state.findings.filter((item) => (!statuses || statuses.includes(item.status)) && (caseId === null || item.caseId === caseId));
    const offset = Number(query.get('offset') ?? 0);
    const limit = Number(query.get('limit') ?? matching.length);
    return { items: matching.slice(offset, offset + limit).map(publicFinding), total: matching.length };
  }],
  ['POST', '/knowledge/findings/:id/approve', ({ state, params }) => ({ finding: publicFinding(Object.assign(findFinding(state, params.id), { status: 'approved' })) })],
  ['POST', '/knowledge/findings/:id/reject', ({ state, params, body }) => {
    requireText(body, 'reason');
    return { finding: publicFinding(Object.assign(findFinding(state, params.id), { status: 'rejected' })) };
  }],
  ['GET', '/knowledge/provenance/:id', ({ state, params }) => {
    findFinding(state, params.id);
    return { canonical: { evidence: [{ documentId: 'doc-1', pageFrom: 1, sectionPath: '1', passage: 'Trecho.' }] }, graph: null };
  }],
  ['POST', '/knowledge/publications', ({ state, body }) => {
    const items = state.findings.filter((item) => item.status === 'approved' && (body?.case_id === undefined || item.caseId === body.case_id));
    const publication = { id: newId('pub'), itemCount: items.length };
    for (const item of items) item.status = 'published';
    state.publications.set(publication.id, publication);
    return reply(201, publication);
  }],
  ['GET', '/knowledge/publications/:id', ({ state, params }) => state.publications.get(params.id) ?? fail(404, 'publication_not_found', 'not found')],
  ['GET', '/knowledge/jobs/:id', ({ params }) => ({ id: params.id, status: 'completed' })],
  ['GET', '/knowledge/sources', ({ query }) => ({ sources: [{ uri: 'doc://doc-1', title: null, caseId: query.get('case_id') }] })],
  ['GET', '/knowledge/relationships', ({ query }) => ({ entity: query.get('entity'), relationships: [] })],
  ['GET', '/knowledge/related-cases', ({ query }) => ({ caseId: query.get('case_id'), cases: [] })],
  ['POST', '/knowledge/documents/:id/reprocess', ({ params }) => ({ jobId: newId('kjob'), documentId: params.id })],
];

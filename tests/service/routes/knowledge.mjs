// The office's knowledge graph: overview, questions, the review queue with its decisions,
// evidence (slowed per finding when a test asks), publications, and the graph's other reads.
import { fail, reply, requireText } from '../http-util.mjs';
import { newId } from '../state.mjs';

// Only a finding still in the queue can be decided; once decided it is gone from there.
const REVIEWABLE = ['pending_validation', 'validated'];

function reviewable(state, id) {
  const finding = state.findings.find((item) => item.id === id);
  if (!finding || !REVIEWABLE.includes(finding.status)) fail(404, 'finding_not_found', 'finding not found');
  return finding;
}

const publicFinding = ({ caseId: _caseId, ...finding }) => finding;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const knowledgeRoutes = [
  ['GET', '/knowledge/overview', ({ state }) => ({
    workspace: { configured: state.knowledge.configured },
    pendingReview: state.findings.filter((item) => REVIEWABLE.includes(item.status)).length,
  })],
  ['POST', '/knowledge/query', ({ state, body }) => {
    const question = requireText(body, 'question');
    if (!['office', 'case', 'public'].includes(body.scope)) fail(422, 'validation_error', 'scope is invalid');
    if (body.case_id !== undefined && (body.scope !== 'case' || typeof body.case_id !== 'string' || body.case_id === '')) {
      fail(422, 'validation_error', 'case_id goes only with the scope case');
    }
    // A test may script the graph's answer (including its failure) once for all questions.
    if (state.knowledge.answer) return state.knowledge.answer;
    const where = body.scope === 'case' ? ` (caso ${body.case_id ?? 'nenhum'})` : '';
    return { answer: `Resposta para: ${question}${where}`, sources: [{ uri: 'doc://doc-1', title: 'Contrato social' }, { uri: 'https://example.com/lei', title: null }] };
  }],
  ['GET', '/knowledge/findings', ({ state, query }) => {
    const statuses = query.get('status')?.split(',');
    const caseId = query.get('case_id');
    const matching = state.findings.filter((item) => (!statuses || statuses.includes(item.status)) && (caseId === null || item.caseId === caseId));
    const offset = Number(query.get('offset') ?? 0);
    const limit = Number(query.get('limit') ?? matching.length);
    return { items: matching.slice(offset, offset + limit).map(publicFinding), total: matching.length };
  }],
  ['POST', '/knowledge/findings/:id/approve', ({ state, params }) =>
    ({ finding: publicFinding(Object.assign(reviewable(state, params.id), { status: 'approved' })) })],
  ['POST', '/knowledge/findings/:id/reject', ({ state, params, body }) => {
    const finding = reviewable(state, params.id);
    const reason = requireText(body, 'reason');
    return { finding: publicFinding(Object.assign(finding, { status: 'rejected', rejectionReason: reason })) };
  }],
  ['GET', '/knowledge/provenance/:id', async ({ state, params }) => {
    const finding = state.findings.find((item) => item.id === params.id) ?? fail(404, 'finding_not_found', 'finding not found');
    const delay = state.knowledge.provenanceDelays[params.id];
    if (delay) await sleep(delay);
    return finding.provenance ?? { canonical: { evidence: [{ documentId: 'doc-1', pageFrom: 1, sectionPath: '1', passage: 'Trecho.' }] }, graph: null };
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

// Organisation, processes, cases, conversations, search, activity and memories (camelCase answers).
import { fail, isValidCnj, requireText } from '../http-util.mjs';
import { now } from '../state.mjs';

function findCase(state, id) {
  return state.cases.find((item) => item.id === id) ?? fail(404, 'case_not_found', 'Caso não encontrado.');
}

function caseDetail(state, item) {
  const record = item.cnj ? state.processes.get(item.cnj) : null;
  if (!record) return { ...item, process: null };
  return {
    ...item,
    process: {
      parties: record.parties.map((party, index) => ({
        id: `p-${index + 1}`,
        name: party.name,
        document: party.document,
        personType: 'FISICA',
        roles: party.roles.map((role) => ({ type: 'PARTE', label: role.label, pole: role.pole })),
        lawyers: party.lawyers,
      })),
      movements: record.movements.map((movement, index) => ({ id: `mv-${index + 1}`, ...movement })),
      movementsStored: record.movements.length,
      movementCount: record.movementCount,
    },
  };
}

export const organizationRoutes = [
  ['GET', '/organizations/current', ({ state }) => state.organization],
  ['PUT', '/organizations/current', ({ state, body }) => {
    state.organization.name = requireText(body, 'name');
    return state.organization;
  }],
  ['POST', '/processes/lookup', ({ state, body }) => {
    if (!isValidCnj(body?.cnj)) fail(422, 'invalid_cnj', 'invalid CNJ number');
    return state.processes.get(body.cnj.replace(/\D/g, '')) ?? fail(404, 'process_not_found', 'process not found');
  }],
  ['POST', '/processes/search', ({ state }) => ({ items: [...state.processes.values()] })],
  ['GET', '/cases', ({ state }) => ({ cases: state.cases })],
  ['POST', '/cases/import-from-oab', ({ state, body }) => {
    if (body?.oab !== undefined && !/^\d{1,6}\/[A-Z]{2}$/.test(body.oab)) fail(422, 'invalid_subject_query', 'invalid OAB');
    return { result: { imported: 0, updated: state.cases.length, truncated: false } };
  }],
  ['POST', '/cases/import-by-cnj', ({ state, body }) => {
    if (!isValidCnj(body?.cnj)) fail(422, 'invalid_cnj', 'invalid CNJ number');
    const existing = state.cases.find((item) => item.cnj === body.cnj);
    if (!existing) state.cases.push({ id: crypto.randomUUID(), title: null, cnj: body.cnj, createdAt: now(), archivedAt: null, process: null });
    return { result: { imported: !existing, cnj: body.cnj } };
  }],
  ['GET', '/cases/parties', ({ state }) => {
    const parties = new Map();
    for (const item of state.cases) {
      const record = item.cnj ? state.processes.get(item.cnj) : null;
      for (const party of record?.parties ?? []) {
        const entry = parties.get(party.name) ?? { name: party.name, cases: [] };
        entry.cases.push({ caseId: item.id, cnj: item.cnj, title: item.title, pole: party.roles[0]?.pole ?? null });
        parties.set(party.name, entry);
      }
    }
    return { parties: [...parties.values()], casesRead: state.cases.filter((item) => item.cnj).length };
  }],
  ['POST', '/cases/:id/archive', ({ state, params }) => {
    const item = findCase(state, params.id);
    item.archivedAt = now();
    return { case: item };
  }],
  ['POST', '/cases/:id/restore', ({ state, params }) => {
    const item = findCase(state, params.id);
    item.archivedAt = null;
    return { case: item };
  }],
  ['GET', '/cases/:id', ({ state, params }) => ({ case: caseDetail(state, findCase(state, params.id)) })],
  ['GET', '/conversations', ({ state }) => state.conversations.map(({ messages: _messages, ...summary }) => summary)],
  ['GET', '/conversations/:id', ({ state, params }) => {
    const found = state.conversations.find((item) => item.id === params.id) ?? fail(404, 'conversation_not_found', 'not found');
    return { caseId: found.caseId, messages: found.messages };
  }],
  ['GET', '/search', async ({ state, query }) => {
    // `searchDelays` {query text: ms} holds back the answer to one query, to overtake it with a later one.
    const delay = state.searchDelays?.[query.get('q') ?? ''];
    if (Number.isFinite(delay) && delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
    const needle = (query.get('q') ?? '').toLowerCase();
    const office = query.get('mode') === 'office';
    const results = [
      ...state.cases
        .filter((item) => (item.title ?? '').toLowerCase().includes(needle))
        .map((item) => ({ type: 'case', id: item.id, title: item.title ?? '', snippet: '' })),
      ...state.memories
        .filter((memory) => (office || memory.caseId === query.get('caseId')) && memory.content.toLowerCase().includes(needle))
        .map((memory) => ({ type: 'memory', id: memory.id, title: '', snippet: memory.content })),
    ];
    return { results };
  }],
  ['GET', '/activity', ({ state }) => ({ events: state.activity })],
  ['GET', '/memories', ({ state, query }) => {
    const caseId = query.get('caseId');
    return { memories: state.memories.filter((memory) => caseId === null || memory.caseId === caseId).map(({ caseId: _c, ...memory }) => memory) };
  }],
];

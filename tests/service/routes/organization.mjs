// Organisation, processes, conversations, search, activity and memories (camelCase answers); the
// cases have their own module.
import { fail, formatCnj, isValidCnj, requireText } from '../http-util.mjs';

// The office's imported processes with their cases.
function importedProcesses(state) {
  return state.cases.flatMap((item) => {
    const record = item.cnj && item.process ? state.processes.get(item.cnj) : null;
    return record ? [{ item, record }] : [];
  });
}

// A process is found by its number, typed with or without the punctuation.
function processHits(state, needle) {
  const digits = needle.replace(/\D/g, '');
  if (digits.length < 3) return [];
  return importedProcesses(state)
    .filter(({ item }) => item.cnj.includes(digits))
    .map(({ item, record }) => ({ type: 'process', id: item.cnj, title: formatCnj(item.cnj), snippet: [record.court, record.courtUnit].filter(Boolean).join(' — ') }));
}

// A party is found by its name, once per process that names it.
function partyHits(state, needle) {
  if (needle.trim() === '') return [];
  return importedProcesses(state).flatMap(({ item, record }) => record.parties
    .filter((party) => party.name?.toLowerCase().includes(needle))
    .map((party) => ({ type: 'party', id: `${item.id}:${party.name}`, title: party.name, snippet: `${item.title ?? 'Processo'} · ${formatCnj(item.cnj)}` })));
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
      ...processHits(state, needle),
      ...partyHits(state, needle),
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

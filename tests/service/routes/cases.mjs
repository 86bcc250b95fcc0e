// The office's cases as the court-data source fills them: import by OAB registration and by CNJ
// number, archive and restore, the stored process of each case and the parties index.
// The source is `state.processes` (CNJ → process record) plus the list that the OAB registration
// finds, both set by tests through the control below.
import { fail, isValidCnj } from '../http-util.mjs';
import { KNOWN_CNJ, newId, now, recordActivity } from '../state.mjs';

function findCase(state, id) {
  return state.cases.find((item) => item.id === id) ?? fail(404, 'case_not_found', 'Caso não encontrado.');
}

// What the OAB registration finds at the source; by default the seeded process.
function oabSource(state) {
  state.oabSource ??= { cnjs: [KNOWN_CNJ], truncated: false };
  return state.oabSource;
}

function processSummary(record) {
  return {
    court: record.court ?? null,
    courtUnit: record.courtUnit ?? null,
    state: record.state ?? null,
    lastMovementDate: record.lastMovementDate ?? null,
    movementCount: record.movementCount ?? null,
    partiesCount: record.parties.length,
    movementsStored: record.movements.length,
  };
}

function sourceTitle(record) {
  if (record.title !== undefined) return record.title;
  if (record.activePoleTitle && record.passivePoleTitle) return `${record.activePoleTitle} x ${record.passivePoleTitle}`;
  return null;
}

// Reads the process again into its case, or makes the case; true when the case is new.
function importProcess(state, cnj) {
  const record = state.processes.get(cnj);
  const existing = state.cases.find((item) => item.cnj === cnj);
  if (existing) {
    existing.process = processSummary(record);
    return false;
  }
  state.cases.push({ id: newId('case'), title: sourceTitle(record), cnj, createdAt: now(), archivedAt: null, process: processSummary(record) });
  return true;
}

function caseDetail(state, item) {
  const record = item.cnj ? state.processes.get(item.cnj) : null;
  if (!record || !item.process) return { ...item, process: null };
  return {
    ...item,
    process: {
      parties: record.parties.map((party, index) => ({
        id: `p-${index + 1}`,
        name: party.name,
        document: party.document ?? null,
        // The source does not always say whether a party is a person or a company.
        personType: party.personType ?? null,
        roles: party.roles.map((role) => ({ type: role.type ?? 'PARTE', label: role.label ?? null, pole: role.pole ?? null })),
        lawyers: party.lawyers ?? [],
      })),
      movements: record.movements.map((movement, index) => ({ id: `mv-${index + 1}`, ...movement })),
      movementsStored: record.movements.length,
      movementCount: record.movementCount ?? null,
    },
  };
}

export const caseRoutes = [
  ['GET', '/cases', ({ state }) => ({ cases: state.cases })],
  ['POST', '/cases/import-from-oab', ({ state, body }) => {
    if (body?.oab !== undefined && !/^\d{1,6}\/[A-Z]{2}$/.test(body.oab)) fail(422, 'invalid_subject_query', 'invalid OAB');
    const source = oabSource(state);
    let imported = 0;
    let updated = 0;
    for (const cnj of source.cnjs) {
      if (!state.processes.has(cnj)) continue;
      if (importProcess(state, cnj)) imported += 1;
      else updated += 1;
    }
    recordActivity(state, 'cases_imported', body?.oab === undefined ? {} : { oab: body.oab });
    return { result: { imported, updated, truncated: source.truncated } };
  }],
  ['POST', '/cases/import-by-cnj', ({ state, body }) => {
    if (!isValidCnj(body?.cnj)) fail(422, 'invalid_cnj', 'invalid CNJ number');
    const cnj = body.cnj.replace(/\D/g, '');
    if (!state.processes.has(cnj)) fail(404, 'process_not_found', 'process not found');
    const imported = importProcess(state, cnj);
    recordActivity(state, 'case_imported_by_cnj', { cnj });
    return { result: { imported, cnj } };
  }],
  ['GET', '/cases/parties', ({ state }) => {
    const parties = new Map();
    let casesRead = 0;
    for (const item of state.cases) {
      const record = item.cnj && item.process ? state.processes.get(item.cnj) : null;
      if (!record) continue;
      casesRead += 1;
      for (const party of record.parties) {
        if (!party.name) continue;
        const entry = parties.get(party.name) ?? { name: party.name, cases: [] };
        entry.cases.push({ caseId: item.id, cnj: item.cnj, title: item.title, pole: party.roles[0]?.pole ?? null });
        parties.set(party.name, entry);
      }
    }
    return { parties: [...parties.values()], casesRead };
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
];

/**
 * Control of the source, under /__stand-in/cases:
 * POST /source {processes?: [process record, with an optional `title`], oab?: {cnjs, truncated}}
 *   adds the records to the source and sets what the OAB registration finds;
 * POST /generate {count, prefix?} adds that many cases without a process (for long lists).
 */
export function casesControl(method, path, body, state) {
  if (method === 'POST' && path === '/source') {
    for (const record of body.processes ?? []) {
      if (!isValidCnj(record.cnj)) return { status: 400, body: { message: `not a valid CNJ: ${record.cnj}` } };
      state.processes.set(record.cnj, { parties: [], movements: [], ...record });
    }
    if (body.oab) state.oabSource = { cnjs: body.oab.cnjs ?? [], truncated: body.oab.truncated === true };
    return { status: 204 };
  }
  if (method === 'POST' && path === '/generate') {
    const count = Number(body.count);
    if (!Number.isInteger(count) || count < 0) return { status: 400, body: { message: 'count must be a whole number' } };
    const prefix = typeof body.prefix === 'string' ? body.prefix : 'Caso';
    const start = Date.parse('2024-01-01T00:00:00.000Z');
    for (let index = 0; index < count; index += 1) {
      const createdAt = new Date(start + index * 60_000).toISOString();
      state.cases.push({ id: newId('case'), title: `${prefix} ${index + 1}`, cnj: null, createdAt, archivedAt: null, process: null });
    }
    return { status: 204 };
  }
  return null;
}

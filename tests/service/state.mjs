// The stand-in's in-memory data, seeded fresh at start and on every reset: the records the tests
// read (`seed`), and the same office grown into a small practice for local runs (`officeSeed`,
// in office-seed.mjs).
import { addDays, businessDaysBefore, today, workingDaysAfter } from './dates.mjs';

export const PILOT_CASE_ID = '00000000-0000-4000-8000-000000000003';
export const KNOWN_CNJ = '00008323520184013202';

let counter = 0;
export function newId(prefix) {
  counter += 1;
  return `${prefix}-${counter.toString(36).padStart(4, '0')}`;
}

export const now = () => new Date().toISOString();

/** Writes down one of the office's events, newest first, as the service's activity record does. */
export function recordActivity(state, event, detail = {}) {
  state.activity.unshift({ id: newId('ev'), event, detail, createdAt: now() });
}

/** How many working days after today the pilot case's deadline of 15 working days ends. */
export const PILOT_WORKING_DAYS_LEFT = 3;

// The pilot case's deadline ends a few working days after `day`, whatever day of the year it is:
// in the recess or before a holiday its publication lies further back and its end further ahead.
function pilotDeadlineDates(day) {
  const due = workingDaysAfter(day, PILOT_WORKING_DAYS_LEFT);
  return { intimation: businessDaysBefore(due, 15), due };
}

function processRecord({ intimation }) {
  return {
    cnj: KNOWN_CNJ,
    court: 'TRF1',
    courtUnit: '1ª Vara Federal',
    state: 'AM',
    lastMovementDate: intimation,
    movementCount: 2,
    activePoleTitle: 'Autor',
    passivePoleTitle: 'Réu',
    parties: [
      { name: 'Maria Souza', document: null, personType: 'FISICA', roles: [{ label: 'Autora', pole: 'ATIVO' }], lawyers: ['Ana Lima'] },
      { name: 'União Federal', document: null, personType: 'JURIDICA', roles: [{ label: 'Ré', pole: 'PASSIVO' }], lawyers: [] },
    ],
    movements: [
      { date: intimation, type: 'Intimação', content: 'Prazo de 15 dias.', sourceName: 'DJe' },
      { date: addDays(intimation, -35), type: 'Distribuição', content: null, sourceName: null },
    ],
  };
}

/** A case as the service stores it, with the summary of its process when it has one. */
export function caseRecord(id, title, record, createdAt) {
  return {
    id,
    title,
    cnj: record?.cnj ?? null,
    createdAt,
    archivedAt: null,
    process: record
      ? {
          court: record.court ?? null, courtUnit: record.courtUnit ?? null, state: record.state ?? null,
          lastMovementDate: record.lastMovementDate ?? null, movementCount: record.movementCount ?? null,
          partiesCount: record.parties.length, movementsStored: record.movements.length,
        }
      : null,
  };
}

const mailAccount = (connected) => ({
  connected,
  email: connected ? 'contato@escritorio.example' : '',
  provider: connected ? 'smtp_imap' : null,
  connected_at: connected ? '2024-03-01T12:00:00.000Z' : null,
  agent_can_read: connected,
  agent_can_send: false,
});

/** The records the tests read, dated from `day` (today unless a test says otherwise). */
export function seed(day = today()) {
  const dates = pilotDeadlineDates(day);
  const pilotProcess = processRecord(dates);
  const imported = `${addDays(dates.intimation, -20)}T12:00:00.000Z`;
  return {
    organization: { id: 'org-1', name: 'Escritório Modelo', organizationId: 'org-dev', createdBy: 'dev-user' },
    processes: new Map([[KNOWN_CNJ, pilotProcess]]),
    cases: [caseRecord(PILOT_CASE_ID, 'Caso piloto', pilotProcess, imported), caseRecord('case-2', null, null, imported)],
    conversations: [
      {
        id: 'conv-1',
        title: 'Prazo da intimação',
        caseId: PILOT_CASE_ID,
        createdAt: '2024-03-08T10:00:00.000Z',
        updatedAt: '2024-03-08T10:01:00.000Z',
        messages: [
          { id: 'm-1', role: 'USER', createdAt: '2024-03-08T10:00:00.000Z', content: 'Qual o prazo?', citations: [], requiresHumanReview: false, attachments: [] },
          {
            id: 'm-2',
            role: 'AI',
            createdAt: '2024-03-08T10:01:00.000Z',
            content: 'Quinze dias úteis.',
            citations: [{ label: 'CPC art. 219', sourceRef: 'https://www.planalto.gov.br/ccivil_03/_ato2015-2018/2015/lei/l13105.htm' }],
            requiresHumanReview: true,
            attachments: [],
          },
        ],
      },
    ],
    activity: [{ id: 'ev-1', event: 'cases_imported', detail: { oab: '123456/SP' }, createdAt: '2024-03-01T12:00:00.000Z' }],
    memories: [
      { id: 'mem-1', content: 'Cliente prefere acordo.', kind: 'preference', metadata: { origin: 'web' }, createdAt: '2024-03-02T12:00:00.000Z', caseId: PILOT_CASE_ID },
    ],
    caseDocuments: new Map(),
    officeDocuments: [],
    storage: new Map(),
    signatureRequests: [],
    signatureContacts: [{ name: 'Ana Lima', email: 'ana@example.com' }],
    settings: { qa_model: null, top_k: 8, jurisdiction: 'BR', timeout_ms: 60000, updated_by: null, updated_at: null },
    profile: null,
    officeProfile: null,
    certificates: [],
    tribunais: [{ sigla: 'TJSP', nome: 'Tribunal de Justiça de São Paulo' }, { sigla: 'TRF1', nome: null }],
    sistemas: [{ sistema_nome: 'PJe', tribunal: 'TRF1', utiliza_2fa: true, utiliza_certificado_digital: true }, { sistema_nome: 'e-SAJ', tribunal: 'TJSP', utiliza_2fa: false, utiliza_certificado_digital: true }],
    autos: new Map(),
    email: mailAccount(false),
    calendar: { ...mailAccount(false), oauth: { google: true, microsoft: false } },
    personalEmail: null,
    personalCalendar: null,
    authorizations: [],
    health: { status: 200, delayMs: 0 },
    calendarEvents: [
      { id: 'evt-1', title: 'Audiência', start: '2024-03-12T13:00:00.000Z', end: '2024-03-12T14:00:00.000Z', all_day: false, location: 'Fórum', attendees: [], description_preview: null, web_link: null },
      { id: 'evt-2', title: '', start: '2024-03-15', end: '2024-03-15', all_day: true, location: null, attendees: [], description_preview: null, web_link: null },
    ],
    jobs: [],
    deadlines: [
      {
        id: 'dl-1',
        caseId: PILOT_CASE_ID,
        caseTitle: 'Caso piloto',
        cnj: KNOWN_CNJ,
        description: 'Prazo de 15 dias.',
        movementDate: dates.intimation,
        days: 15,
        businessDays: true,
        state: 'detectado',
        createdAt: `${addDays(dates.intimation, 1)}T00:00:00.000Z`,
        // The due date and the days left are counted from the movement (routes/deadlines.mjs).
        counted: true,
      },
    ],
    analysis: { running: false, analyzed: 0, total: 0, failed: 0, detected: 0, finishedAt: null },
    findings: [
      { id: 'f-1', statement: 'O cliente tem contrato vigente.', status: 'pending_validation', verificationStatus: 'source_derived', confidence: 0.8, ontologyVersion: 'v1', graphId: 'g-1', caseId: PILOT_CASE_ID },
      { id: 'f-2', statement: 'A ré foi citada.', status: 'approved', verificationStatus: 'verified', confidence: null, ontologyVersion: 'v1', graphId: 'g-2', caseId: null },
    ],
    publications: new Map(),
    knowledge: { configured: true, answer: null, provenanceDelays: {} },
    officeIndexing: { outcome: 'indexed' },
    desktop: { requests: new Map([['req-1', { expired: false }]]), session: null, history: [] },
  };
}

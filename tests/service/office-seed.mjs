// The seed grown into a small office for local runs (`make run`): a few clients with their cases,
// processes and parties, deadlines around today, documents, conversations and the office's recent
// activity, all dated from today. The records the tests read keep their ids and names.
import { addDays, businessDaysBefore, dueDate, nextWorkingDay, today } from './dates.mjs';
import { pdfFixture } from './pdf-writer.mjs';
import { caseRecord, KNOWN_CNJ, PILOT_CASE_ID, seed } from './state.mjs';

const at = (isoDate, time) => `${isoDate}T${time}:00.000Z`;
// Today's records are dated hours before now, so none lies in the future.
const ago = (hours) => new Date(Date.now() - hours * 3_600_000).toISOString();
const person = (name, document, label, pole, lawyers = []) =>
  ({ name, document, personType: 'FISICA', roles: [{ label, pole }], lawyers });
const company = (name, document, label, pole, lawyers = []) =>
  ({ name, document, personType: 'JURIDICA', roles: [{ label, pole }], lawyers });

const OFFICE_LAWYERS = ['Ana Lima', 'Rafael Azevedo'];

// The deadlines counted in working days end on the first working day from today (today itself on
// one: "vence hoje") and on the one after it, so on a weekend, a holiday or in the recess they still
// end as soon as deadlines run again; their publications lie that many working days back.
const citation = (day) => businessDaysBefore(nextWorkingDay(day), 15);
const sentence = (day) => businessDaysBefore(nextWorkingDay(day), 7);

function processes(day) {
  const intimation = sentence(day);
  return [
    {
      cnj: '10234561620248260100', title: 'Construtora Horizonte x Condomínio Parque das Flores',
      court: 'TJSP', courtUnit: '12ª Vara Cível do Foro Central', state: 'SP',
      lastMovementDate: citation(day), movementCount: 14,
      activePoleTitle: 'Condomínio Parque das Flores', passivePoleTitle: 'Construtora Horizonte Ltda.',
      parties: [
        company('Condomínio Parque das Flores', '12.345.678/0001-90', 'Autor', 'ATIVO', ['Paulo Mendes']),
        company('Construtora Horizonte Ltda.', '98.765.432/0001-10', 'Ré', 'PASSIVO', OFFICE_LAWYERS),
      ],
      movements: [
        { date: citation(day), type: 'Citação', content: 'Cite-se a ré para contestar no prazo de 15 dias.', sourceName: 'DJe' },
        { date: addDays(day, -48), type: 'Decisão', content: 'Defiro a produção de prova pericial de engenharia.', sourceName: 'DJe' },
        { date: addDays(day, -90), type: 'Distribuição', content: null, sourceName: null },
      ],
    },
    {
      cnj: '10007816320255020061', title: 'João Pereira x Transportes Rápido Sul',
      court: 'TRT2', courtUnit: '61ª Vara do Trabalho de São Paulo', state: 'SP',
      lastMovementDate: intimation, movementCount: 9,
      activePoleTitle: 'João Pereira', passivePoleTitle: 'Transportes Rápido Sul Ltda.',
      parties: [
        person('João Pereira', '123.456.789-09', 'Reclamante', 'ATIVO', OFFICE_LAWYERS),
        company('Transportes Rápido Sul Ltda.', '45.678.901/0001-23', 'Reclamada', 'PASSIVO', ['Cláudia Ramos']),
      ],
      movements: [
        { date: intimation, type: 'Sentença', content: 'Julgo parcialmente procedentes os pedidos. Intimem-se as partes.', sourceName: 'DEJT' },
        { date: addDays(day, -40), type: 'Audiência', content: 'Audiência de instrução realizada.', sourceName: 'PJe' },
      ],
    },
    {
      cnj: '10045126320238260564', title: null,
      court: 'TJSP', courtUnit: '3ª Vara de Família e Sucessões de São Bernardo do Campo', state: 'SP',
      lastMovementDate: addDays(day, -5), movementCount: 21,
      activePoleTitle: null, passivePoleTitle: null,
      parties: [
        { name: 'Helena Ribeiro', document: null, personType: 'FISICA', roles: [{ label: 'Inventariante', pole: 'ATIVO' }], lawyers: OFFICE_LAWYERS },
        { name: 'Espólio de Antônio Ribeiro', document: null, personType: null, roles: [{ label: 'Espólio', pole: null }], lawyers: [] },
      ],
      movements: [
        { date: addDays(day, -5), type: 'Despacho', content: 'Apresente a inventariante as primeiras declarações em 20 dias.', sourceName: 'DJe' },
      ],
    },
  ];
}

function deadlines(day, cases) {
  const titled = (cnj) => cases.find((item) => item.cnj === cnj);
  const deadline = (id, cnj, description, movementDate, days, businessDays) => ({
    id, caseId: titled(cnj).id, caseTitle: titled(cnj).title, cnj, description, movementDate, days, businessDays,
    state: 'detectado', createdAt: at(addDays(movementDate, 1), '06:00'), counted: true,
  });
  return [
    deadline('dl-2', '10234561620248260100', 'Cite-se a ré para contestar no prazo de 15 dias.', citation(day), 15, true),
    deadline('dl-3', '10007816320255020061', 'Julgo parcialmente procedentes os pedidos. Intimem-se as partes.', sentence(day), 8, true),
    deadline('dl-4', '10045126320238260564', 'Apresente a inventariante as primeiras declarações em 20 dias.', addDays(day, -5), 20, false),
    // The movement gives no number of days: no due date either.
    deadline('dl-5', '10234561620248260100', 'Manifestem-se as partes sobre o laudo pericial.', addDays(day, -2), null, true),
  ];
}

const message = (id, role, createdAt, content, citations = []) =>
  ({ id, role, createdAt, content, citations, requiresHumanReview: role === 'AI' && citations.length === 0, attachments: [] });

/** The office of a local run, dated from `day` (today unless a test says otherwise). */
export function officeSeed(day = today()) {
  const state = seed(day);
  state.organization.name = 'Azevedo & Lima Advocacia';
  const pilot = state.cases[0];
  pilot.title = 'Maria Souza x União Federal';
  state.deadlines[0].caseTitle = pilot.title;
  state.deadlines[0].description = 'Intimação da parte autora para réplica no prazo de 15 dias.';
  state.processes.get(KNOWN_CNJ).movements[0].content = 'Intimação da parte autora para réplica no prazo de 15 dias.';
  Object.assign(state.processes.get(KNOWN_CNJ), { courtUnit: '1ª Vara Federal de Tabatinga', activePoleTitle: 'Maria Souza', passivePoleTitle: 'União Federal' });
  pilot.process.courtUnit = '1ª Vara Federal de Tabatinga';

  const records = processes(day);
  for (const record of records) state.processes.set(record.cnj, record);
  // case-2 keeps its id; it now holds the inventory, whose source gives no title.
  state.cases[1] = caseRecord('case-2', null, records[2], at(addDays(day, -6), '14:10'));
  state.cases.push(
    caseRecord('case-3', records[0].title, records[0], at(addDays(day, -30), '09:12')),
    caseRecord('case-4', records[1].title, records[1], at(addDays(day, -30), '09:12')),
  );
  state.deadlines.push(...deadlines(day, state.cases));

  const earlier = addDays(day, -1);
  state.conversations = [
    {
      id: 'conv-2', title: 'Contestação da Construtora Horizonte', caseId: 'case-3',
      createdAt: ago(3), updatedAt: ago(2.98),
      messages: [
        message('m-3', 'USER', ago(3), 'Quais preliminares cabem na contestação da Construtora Horizonte?'),
        message('m-4', 'AI', ago(2.98),
          'Cabem, em tese, a **ilegitimidade ativa** do condomínio para pedir reparos em unidades autônomas e a **prescrição** das pretensões anteriores a cinco anos.\n\n- ilegitimidade: CPC, art. 337, XI;\n- prescrição: CC, art. 206, § 5º, I.',
          [{ label: 'CPC art. 337', sourceRef: 'https://www.planalto.gov.br/ccivil_03/_ato2015-2018/2015/lei/l13105.htm' }]),
      ],
    },
    ...state.conversations.map((conversation) => ({
      ...conversation,
      title: 'Prazo da réplica',
      createdAt: at(earlier, '16:02'),
      updatedAt: at(earlier, '16:03'),
      messages: [
        message('m-1', 'USER', at(earlier, '16:02'), 'Qual o prazo para a réplica no caso da Maria Souza?'),
        { ...conversation.messages[1], createdAt: at(earlier, '16:03'), content: 'Quinze dias úteis, contados da intimação (CPC, arts. 219 e 351).' },
      ],
    })),
  ];

  state.memories = [
    { ...state.memories[0], content: 'A cliente Maria Souza prefere acordo, se a União oferecer o benefício retroativo.', createdAt: at(addDays(day, -12), '15:00') },
    { id: 'mem-2', content: 'O juiz da 12ª Vara Cível costuma designar perícia antes da audiência de conciliação.', kind: 'fact', metadata: { origin: 'web' }, createdAt: at(addDays(day, -8), '10:30'), caseId: 'case-3' },
  ];

  const pdf = pdfFixture('one-page');
  const document = (id, filename, createdAt) => ({
    id, filename, contentType: 'application/pdf', sizeBytes: pdf.length, createdAt, acquiredAt: createdAt,
    indexStatus: 'indexed', indexedAt: createdAt, failureCode: null,
  });
  state.officeDocuments.push(document('doc-office-1', 'Modelo de procuração ad judicia.pdf', at(addDays(day, -20), '13:00')));
  state.caseDocuments.set(PILOT_CASE_ID, [document('doc-case-1', 'Petição inicial - Maria Souza.pdf', at(addDays(day, -40), '09:00'))]);
  state.caseDocuments.set('case-3', [document('doc-case-2', 'Laudo pericial.pdf', at(addDays(day, -2), '17:45'))]);
  for (const id of ['doc-office-1', 'doc-case-1', 'doc-case-2']) state.storage.set(`obj-${id}`, { documentId: id, bytes: pdf, contentType: 'application/pdf' });

  state.activity = [
    { id: 'ev-6', event: 'document_download_authorized', detail: { filename: 'Laudo pericial.pdf' }, createdAt: ago(2) },
    { id: 'ev-5', event: 'deadlines_analyzed', detail: {}, createdAt: ago(5) },
    { id: 'ev-4', event: 'document_registered', detail: { filename: 'Laudo pericial.pdf' }, createdAt: at(addDays(day, -2), '17:46') },
    { id: 'ev-3', event: 'deadline_confirmed', detail: { cnj: KNOWN_CNJ }, createdAt: at(addDays(day, -3), '09:30') },
    { id: 'ev-2', event: 'case_imported_by_cnj', detail: { cnj: '10045126320238260564' }, createdAt: at(addDays(day, -6), '14:10') },
    { ...state.activity[0], createdAt: at(addDays(day, -30), '09:12') },
  ];

  state.calendar = { ...state.calendar, connected: true, email: 'agenda@azevedolima.adv.br', provider: 'google', connected_at: at(addDays(day, -30), '09:00'), agent_can_read: true };
  const replica = dueDate(state.deadlines[0].movementDate, state.deadlines[0].days, true);
  state.calendarEvents = [
    { id: 'evt-1', title: 'Audiência de conciliação — Construtora Horizonte', start: at(addDays(day, 2), '17:00'), end: at(addDays(day, 2), '18:00'), all_day: false, location: 'Fórum João Mendes Júnior, sala 1203', attendees: [], description_preview: null, web_link: null },
    { id: 'evt-2', title: 'Prazo da réplica — Maria Souza', start: replica, end: replica, all_day: true, location: null, attendees: [], description_preview: null, web_link: null },
    { id: 'evt-3', title: 'Reunião com João Pereira', start: at(addDays(day, 1), '13:30'), end: at(addDays(day, 1), '14:15'), all_day: false, location: 'Escritório', attendees: [], description_preview: null, web_link: null },
  ];
  state.signatureContacts = [{ name: 'Maria Souza', email: 'maria.souza@email.com.br' }, { name: 'Helena Ribeiro', email: 'helena.ribeiro@email.com.br' }];
  return state;
}

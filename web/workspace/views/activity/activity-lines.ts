// How one office event reads in the activity list: its label with what it concerns, and when.
import { formatPtBr } from '../../../shared/utils';

const LABELS: Record<string, string> = {
  cases_imported: 'Processos importados',
  case_imported_by_cnj: 'Caso adicionado por CNJ',
  document_upload_authorized: 'Documento enviado',
  document_upload_denied: 'Envio de documento recusado',
  document_registered: 'Documento registrado',
  document_download_authorized: 'Documento aberto',
  document_access_denied: 'Acesso a documento negado',
  document_reindex_requested: 'Documento reenviado para indexação',
  deadlines_analyzed: 'Análise de prazos executada',
  deadline_confirmed: 'Prazo confirmado',
  deadline_discarded: 'Prazo descartado',
  chat_turn_rejected: 'Turno do chat recusado',
  case_room_denied: 'Acesso a conversa negado',
};

/** The event's label; a code outside the table reads as it is. */
export function activityLabel(code: string): string {
  return Object.hasOwn(LABELS, code) ? LABELS[code]! : code;
}

const SUFFIXES: Array<[string, string]> = [
  ['filename', ' — '],
  ['cnj', ' — CNJ '],
  ['oab', ' — OAB '],
];

/** What the event concerns, from the first text field of an object detail. */
export function detailSuffix(detail: unknown): string {
  if (typeof detail !== 'object' || detail === null || Array.isArray(detail)) return '';
  const fields = detail as Record<string, unknown>;
  for (const [field, prefix] of SUFFIXES) {
    const value = fields[field];
    if (typeof value === 'string') return prefix + value;
  }
  return '';
}

export function activityLine(event: { event: string; detail: unknown }): string {
  return activityLabel(event.event) + detailSuffix(event.detail);
}

const DATE_TIME: Intl.DateTimeFormatOptions = { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' };

/** Local date and time in Brazilian Portuguese; a text that is not a date is shown as received. */
export function activityDate(createdAt: string): string {
  const time = Date.parse(createdAt);
  return Number.isNaN(time) ? createdAt : formatPtBr(time, DATE_TIME);
}

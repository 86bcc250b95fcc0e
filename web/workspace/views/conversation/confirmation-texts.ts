// What a confirmation card says for each of its three forms: the file, event and e-mail forms.
import type { ConfirmationSummary } from '../../chat/records';
import type { ConfirmationStatus } from '../../stores/workspace-types';
import { timeSpanText } from './time-span';

export type ConfirmationForm = 'file' | 'event' | 'email';

type ClosedStatus = Exclude<ConfirmationStatus, 'pending'>;

interface FormTexts {
  title: string;
  approve: string;
  refuseName: string;
  closed: Record<ClosedStatus, string>;
}

export const FORM_TEXTS: Record<ConfirmationForm, FormTexts> = {
  file: {
    title: 'Confirmar gravação de arquivo',
    approve: 'Aprovar gravação',
    refuseName: 'Recusar gravação',
    closed: {
      approved: 'Gravação aprovada — o arquivo está entrando no caso.',
      rejected: 'Gravação recusada — nenhum arquivo foi gravado.',
      expired: 'A confirmação expirou — nenhum arquivo foi gravado.',
      cancelled: 'Confirmação cancelada — nenhum arquivo foi gravado.',
    },
  },
  event: {
    title: 'Confirmar criação de evento',
    approve: 'Aprovar criação',
    refuseName: 'Recusar criação',
    closed: {
      approved: 'Criação aprovada — o evento está entrando na agenda.',
      rejected: 'Criação recusada — nada foi criado.',
      expired: 'A confirmação expirou — nada foi criado.',
      cancelled: 'Confirmação cancelada — nada foi criado.',
    },
  },
  email: {
    title: 'Confirmar envio de e-mail',
    approve: 'Aprovar envio',
    refuseName: 'Recusar envio',
    closed: {
      approved: 'Envio aprovado — a mensagem está saindo.',
      rejected: 'Envio recusado — nada foi enviado.',
      expired: 'A confirmação expirou — nada foi enviado.',
      cancelled: 'Confirmação cancelada — nada foi enviado.',
    },
  },
};

export const CLOSED_UNKNOWN = 'Confirmação encerrada.';

export function confirmationForm(tool: string): ConfirmationForm {
  if (tool === 'gerar_artefato') return 'file';
  if (tool === 'criar_evento') return 'event';
  return 'email';
}

/** The status line of a card no longer pending; a status the service may add later still reads as closed. */
export function closedStatusText(form: ConfirmationForm, status: string): string {
  const closed: Record<string, string> = FORM_TEXTS[form].closed;
  return Object.hasOwn(closed, status) ? closed[status]! : CLOSED_UNKNOWN;
}

export type DetailRow = [label: string, value: string];

const BYTES = new Intl.NumberFormat('pt-BR');

const filled = (text: string | undefined): text is string => text !== undefined && text !== '';
const orDash = (text: string | undefined): string => (filled(text) ? text : '—');

function fileRows(summary: ConfirmationSummary): DetailRow[] {
  const size = typeof summary.sizeBytes === 'number' ? ` · ${BYTES.format(summary.sizeBytes)} bytes` : '';
  const rows: DetailRow[] = [
    ['Arquivo:', orDash(summary.filename)],
    ['Formato:', `${filled(summary.format) ? summary.format : 'markdown'}${size}`],
  ];
  if (filled(summary.contentPreview)) rows.push(['Conteúdo:', summary.contentPreview]);
  return rows;
}

function eventRows(summary: ConfirmationSummary): DetailRow[] {
  const rows: DetailRow[] = [
    ['Título:', orDash(summary.title)],
    ['Quando:', timeSpanText(summary.start, summary.end)],
  ];
  if (summary.attendees.length > 0) rows.push(['Participantes:', summary.attendees.join(', ')]);
  if (filled(summary.location)) rows.push(['Local:', summary.location]);
  if (filled(summary.descriptionPreview)) rows.push(['Descrição:', summary.descriptionPreview]);
  return rows;
}

function emailRows(summary: ConfirmationSummary): DetailRow[] {
  const rows: DetailRow[] = [['Para:', summary.to.length > 0 ? summary.to.join(', ') : '—']];
  if (summary.cc.length > 0) rows.push(['Cc:', summary.cc.join(', ')]);
  rows.push(['Assunto:', orDash(summary.subject)]);
  if (filled(summary.bodyPreview)) rows.push(['Mensagem:', summary.bodyPreview]);
  return rows;
}

export function confirmationDetails(form: ConfirmationForm, summary: ConfirmationSummary): DetailRow[] {
  if (form === 'file') return fileRows(summary);
  if (form === 'event') return eventRows(summary);
  return emailRows(summary);
}

// What a signature request's row says: its status, its recipients and its badge.
import type { SignatureRequest } from '../../../shared/api';
import { dayMonthYear } from '../../../shared/utils';

const STATUS_LABELS: Record<string, string> = {
  draft: 'Rascunho — o envio não saiu',
  pending: 'Aguardando assinatura',
  completed: 'Assinado',
  rejected: 'Recusado pelo signatário',
  cancelled: 'Cancelado',
};

export const statusLabel = (status: string): string => STATUS_LABELS[status] ?? status;
const signedCount = (request: SignatureRequest): number => request.recipients.filter((recipient) => recipient.status === 'signed').length;

export function statusText(request: SignatureRequest): { text: string; failed: boolean } {
  if (request.status === 'draft' && request.statusDetail !== null && request.statusDetail !== undefined) {
    return { text: `Falhou o envio: ${request.statusDetail || 'o envio falhou'}`, failed: true };
  }
  if (request.status === 'completed') return { text: `Assinado em ${dayMonthYear(request.completedAt)}`, failed: false };
  const total = request.recipients.length;
  if (request.status === 'pending' && total > 1) {
    return { text: `Aguardando assinatura — ${signedCount(request)} de ${total} já assinaram`, failed: false };
  }
  return { text: statusLabel(request.status), failed: false };
}

function recipientsText(request: SignatureRequest): string {
  const total = request.recipients.length;
  if (total === 1) return `${request.recipients[0]!.name} <${request.recipients[0]!.email}>`;
  return `${total} signatários · ${signedCount(request)}/${total} assinado`;
}

export function requestLine(request: SignatureRequest): string {
  return `${request.caseName ?? 'Documentos do escritório'} · ${recipientsText(request)} · pedido em ${dayMonthYear(request.createdAt)} · `;
}

export function requestBadge(request: SignatureRequest): string {
  const total = request.recipients.length;
  if (request.status === 'pending') return total > 1 ? `${signedCount(request)}/${total}` : 'Aguardando';
  return statusLabel(request.status);
}

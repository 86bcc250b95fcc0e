const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, describe, expect, it } from 'vitest';
import type { SignatureRequest } from '../../../shared/api';
import { requestBadge, requestLine, statusText } from './request-texts';

afterAll(() => {
  process.env.TZ = previousZone;
});

const people = (...states: string[]) => states.map((status, index) => ({ name: `P${index + 1}`, email: `p${index + 1}@example.com`, status }));
const request = (fields: Partial<SignatureRequest>): SignatureRequest => ({
  id: 's', filename: 'a.pdf', caseName: null, status: 'pending', statusDetail: null, createdAt: '2024-03-02T12:00:00Z', completedAt: null,
  recipients: people('pending'), ...fields,
});

describe('signature request texts', () => {
  it.each<[string, Partial<SignatureRequest>, string, boolean, string]>([
    ['draft, empty detail', { status: 'draft', statusDetail: '' }, 'Falhou o envio: o envio falhou', true, 'Rascunho — o envio não saiu'],
    ['draft with detail', { status: 'draft', statusDetail: 'e-mail inválido' }, 'Falhou o envio: e-mail inválido', true, 'Rascunho — o envio não saiu'],
    ['draft without detail', { status: 'draft' }, 'Rascunho — o envio não saiu', false, 'Rascunho — o envio não saiu'],
    ['completed', { status: 'completed', completedAt: '2024-03-09T15:00:00Z', recipients: people('signed') }, 'Assinado em 09/03/2024', false, 'Assinado'],
    ['pending, 1 of 3', { recipients: people('signed', 'pending', 'pending') }, 'Aguardando assinatura — 1 de 3 já assinaram', false, '1/3'],
    ['pending, one person', {}, 'Aguardando assinatura', false, 'Aguardando'],
    ['unknown status', { status: 'expired' }, 'expired', false, 'expired'],
  ])('%s', (_case, fields, text, failed, badge) => {
    expect(statusText(request(fields))).toEqual({ text, failed });
    expect(requestBadge(request(fields))).toBe(badge);
  });

  it('names one recipient by address and several by count', () => {
    expect(requestLine(request({}))).toBe('Documentos do escritório · P1 <p1@example.com> · pedido em 02/03/2024 · ');
    expect(requestLine(request({ caseName: 'Caso piloto', recipients: people('signed', 'pending'), createdAt: 'ontem' }))).toBe(
      'Caso piloto · 2 signatários · 1/2 assinado · pedido em ontem · ',
    );
  });
});

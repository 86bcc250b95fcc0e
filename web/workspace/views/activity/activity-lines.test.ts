const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, describe, expect, it } from 'vitest';
import { activityDate, activityLabel, activityLine, detailSuffix } from './activity-lines';

afterAll(() => {
  process.env.TZ = previousZone;
});

describe('activityLabel', () => {
  it.each([
    ['cases_imported', 'Processos importados'],
    ['case_imported_by_cnj', 'Caso adicionado por CNJ'],
    ['document_upload_authorized', 'Documento enviado'],
    ['document_upload_denied', 'Envio de documento recusado'],
    ['document_registered', 'Documento registrado'],
    ['document_download_authorized', 'Documento aberto'],
    ['document_access_denied', 'Acesso a documento negado'],
    ['document_reindex_requested', 'Documento reenviado para indexação'],
    ['deadlines_analyzed', 'Análise de prazos executada'],
    ['deadline_confirmed', 'Prazo confirmado'],
    ['deadline_discarded', 'Prazo descartado'],
    ['chat_turn_rejected', 'Turno do chat recusado'],
    ['case_room_denied', 'Acesso a conversa negado'],
    ['something_new', 'something_new'],
    ['toString', 'toString'],
  ])('%s → %s', (code, label) => expect(activityLabel(code)).toBe(label));
});

describe('detailSuffix', () => {
  it.each<[unknown, string]>([
    [{ filename: 'contrato.pdf', cnj: '1', oab: '2' }, ' — contrato.pdf'],
    [{ cnj: '00008323520184013202', oab: '2' }, ' — CNJ 00008323520184013202'],
    [{ oab: '123456/SP' }, ' — OAB 123456/SP'],
    [{ filename: 7, cnj: 'x' }, ' — CNJ x'],
    [{ other: 'a' }, ''],
    ['contrato.pdf', ''],
    [null, ''],
    [['contrato.pdf'], ''],
    [undefined, ''],
  ])('%j → "%s"', (detail, suffix) => expect(detailSuffix(detail)).toBe(suffix));

  it('joins label and suffix', () => {
    expect(activityLine({ event: 'document_registered', detail: { filename: 'contrato.pdf' } })).toBe('Documento registrado — contrato.pdf');
  });
});

describe('activityDate', () => {
  it.each([
    ['2024-03-01T12:00:00.000Z', '01/03/2024, 09:00'],
    ['2024-12-31T23:59:00Z', '31/12/2024, 20:59'],
    ['2025-01-01T02:05:00-03:00', '01/01/2025, 02:05'],
    ['ontem', 'ontem'],
    ['', ''],
  ])('%s → %s', (createdAt, shown) => expect(activityDate(createdAt)).toBe(shown));
});

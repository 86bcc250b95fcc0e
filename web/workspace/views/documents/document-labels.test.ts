import { describe, expect, it } from 'vitest';
import { askDraft, failureReason, inspectorStatusLabel, rowDetailText, rowStatusLabel, structureSummary } from './document-labels';

describe('document labels', () => {
  it.each([
    ['pending_upload', 'Enviando', 'info', 'Indexando', 'Indexando…'],
    ['registered', 'Indexando', 'warning', 'Indexando', 'Indexando…'],
    ['indexed', 'Indexado', 'success', 'Indexado', 'Indexado pela IA · Caso do piloto'],
    ['index_failed', 'Requer atenção', 'danger', 'Requer atenção', 'A indexação falhou'],
    ['archived', 'Indexando', 'warning', 'Indexando', 'Indexando…'],
  ])('%s → pill %s (%s), inspector %s, detail %s', (status, pill, tone, inspectorPill, detail) => {
    expect(rowStatusLabel(status)).toEqual({ text: pill, tone });
    expect(inspectorStatusLabel(status).text).toBe(inspectorPill);
    expect(rowDetailText({ indexStatus: status, failureCode: null })).toBe(detail);
  });

  it.each([
    ['parse_failed', 'Não foi possível ler o arquivo'],
    ['no_text_found', 'Nenhum texto extraído do arquivo'],
    ['embedding_unavailable', 'O serviço de indexação não respondeu'],
    ['storage_unavailable', 'O arquivo não estava acessível'],
    ['internal', 'A indexação falhou'],
    [null, 'A indexação falhou'],
    ['toString', 'A indexação falhou'],
  ])('failure %s → %s', (code, reason) => {
    expect(failureReason(code)).toBe(reason);
    expect(rowDetailText({ indexStatus: 'index_failed', failureCode: code })).toBe(reason);
  });
});

describe('structureSummary', () => {
  it.each([
    [1, null, '1 trecho indexado. O agente responde citando o documento e o trecho.'],
    [0, null, '0 trechos indexados. O agente responde citando o documento e o trecho.'],
    [42, { from: 1, to: 12 }, '42 trechos indexados · páginas 1–12. O agente responde citando o documento e o trecho.'],
  ])('%i passages, pages %o', (chunks, pages, text) => {
    expect(structureSummary({ chunks, pages, outline: [] })).toBe(text);
  });
});

describe('askDraft', () => {
  it.each([
    ['contrato.pdf', 'Sobre o documento “contrato.pdf”: '],
    ['Ata “final”.docx', 'Sobre o documento “Ata “final”.docx”: '],
  ])('%s', (name, draft) => {
    expect(askDraft(name)).toBe(draft);
  });
});

const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, describe, expect, it } from 'vitest';
import { documentStatus, failureReason, kindLabel, memorySize, originLabel } from './memory-labels';
import { storedDocument } from '../documents/test-documents';

afterAll(() => {
  process.env.TZ = previousZone;
});

describe('office memory labels', () => {
  it.each<[unknown, string]>([
    ['datajud', 'DataJud'],
    ['autos', 'Autos do processo'],
    ['diario', 'diario'],
    ['', 'Conversa'],
    [undefined, 'Conversa'],
    [42, 'Conversa'],
  ])('origin %o reads "%s"', (origin, label) => expect(originLabel({ metadata: origin === undefined ? {} : { origin: origin as string } })).toBe(label));

  it('labels known kinds and keeps others', () => {
    expect([kindLabel('decision'), kindLabel('note'), kindLabel('lembrete')]).toEqual(['Decisão', 'Anotação', 'lembrete']);
  });

  it.each<[string | null, string]>([
    ['no_text_found', 'nenhum texto foi encontrado no arquivo'],
    ['weird', 'algo falhou do nosso lado — tente reindexar'],
    [null, 'algo falhou do nosso lado — tente reindexar'],
  ])('failure %s reads "%s"', (code, reason) => expect(failureReason(code)).toBe(reason));

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1535, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [5 * 1024 ** 3, '5120.0 MB'],
  ])('%i bytes read "%s"', (bytes, text) => expect(memorySize(bytes)).toBe(text));

  it.each([
    [{ indexStatus: 'indexed', indexedAt: '2024-03-05T12:00:00Z' }, 'Indexado em 05/03/2024', false],
    [{ indexStatus: 'index_failed', failureCode: 'parse_failed' }, 'Falhou: não foi possível extrair o conteúdo do arquivo', true],
    [{ indexStatus: 'registered' }, 'Indexando…', false],
    [{ indexStatus: 'pending_upload' }, 'Indexando…', false],
  ])('status %o', (fields, text, failed) => expect(documentStatus(storedDocument(fields))).toEqual({ text, failed }));
});

import { describe, expect, it } from 'vitest';
import type { Finding } from '../../../shared/api';
import { confidenceText, evidenceSource, findingLine, libraryLine, verificationLabel } from './knowledge-labels';

const finding = (fields: Partial<Finding>): Finding => ({
  id: 'f', statement: 's', status: 'pending_validation', verificationStatus: 'inference', confidence: 0.5, ontologyVersion: 'v2', graphId: 'g', ...fields,
});

describe('knowledge labels', () => {
  it.each([
    ['source_derived', 'derivado da fonte'],
    ['contradictory', 'contraditório'],
    ['verified', 'verificado'],
    ['made_up', 'made_up'],
  ])('verification %s reads "%s"', (status, label) => expect(verificationLabel(status)).toBe(label));

  it.each<[number | null, string]>([
    [0.875, 'confiança 88%'],
    [0, 'confiança 0%'],
    [1, 'confiança 100%'],
    [null, 'sem confiança declarada'],
  ])('confidence %s reads "%s"', (confidence, text) => expect(confidenceText(confidence)).toBe(text));

  it('joins the queue line and the library line', () => {
    expect(findingLine(finding({ confidence: null }))).toBe('inferência · sem confiança declarada · ontologia v2');
    expect(libraryLine(finding({ status: 'published', verificationStatus: 'verified' }))).toBe('publicado · verificado');
    expect(libraryLine(finding({ status: 'approved' }))).toBe('aprovado, aguardando publicação · inferência');
  });

  it.each([
    [{ documentId: 'doc-1', pageFrom: 3, sectionPath: '2.1', passage: 'x' }, 'doc-1 · p. 3 · 2.1'],
    [{ sourceId: 'src-9', pageFrom: null, sectionPath: '' }, 'src-9'],
    [{ documentId: 'doc-2', pageFrom: 0 }, 'doc-2 · p. 0'],
    [{}, ''],
  ])('evidence %o is named "%s"', (evidence, text) => expect(evidenceSource(evidence)).toBe(text));
});

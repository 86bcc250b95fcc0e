import { describe, expect, it } from 'vitest';
import type { Attachment } from '../../stores/workspace-types';
import { attachmentStatusText, attachmentTooltip } from './attachment-status';

const attachment = (change: Partial<Attachment>): Attachment => ({
  id: 'att-1', name: 'contrato.pdf', sizeBytes: 10, kind: 'document', status: 'uploading', progress: 0, ...change,
});

describe('attachment status', () => {
  it.each<[string, Partial<Attachment>, string, string]>([
    ['uploading, nothing sent yet', {}, 'Enviando…', 'contrato.pdf — Enviando…'],
    ['uploading, rounded percent', { progress: 0.426 }, 'Enviando 43%', 'contrato.pdf — Enviando 43%'],
    ['registered document', { status: 'registered', progress: 1 }, 'Indexando…', 'contrato.pdf — Indexando…'],
    ['registered image', { status: 'registered', kind: 'image', name: 'foto.png' }, 'No caso', 'foto.png — No caso'],
    ['indexed', { status: 'indexed' }, 'No caso', 'contrato.pdf — No caso'],
    ['failed with an error', { status: 'failed', error: 'O envio não completou.' }, 'O envio não completou.', 'O envio não completou.'],
    ['failed without an error', { status: 'failed' }, 'Falhou', 'contrato.pdf — Falhou'],
  ])('%s', (_case, change, status, tooltip) => {
    expect(attachmentStatusText(attachment(change))).toBe(status);
    expect(attachmentTooltip(attachment(change))).toBe(tooltip);
  });
});

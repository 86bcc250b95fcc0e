// Texts of the office-memory view: kinds, origins, indexing failures, dates and sizes.
import type { Memory, StoredDocument } from '../../../shared/api';
import { dayMonthYear } from '../../../shared/utils';

const KINDS: Record<string, string> = { note: 'Anotação', decision: 'Decisão', fact: 'Fato', preference: 'Preferência' };
const ORIGINS: Record<string, string> = { escavador: 'Escavador', datajud: 'DataJud', web: 'Web', autos: 'Autos do processo' };
const FAILURES: Record<string, string> = {
  parse_failed: 'não foi possível extrair o conteúdo do arquivo',
  no_text_found: 'nenhum texto foi encontrado no arquivo',
  embedding_unavailable: 'o serviço de indexação está indisponível agora',
  storage_unavailable: 'o armazenamento de documentos está indisponível agora',
  internal: 'algo falhou do nosso lado — tente reindexar',
};

export const kindLabel = (kind: string): string => KINDS[kind] ?? kind;

export function originLabel(memory: Pick<Memory, 'metadata'>): string {
  const origin = memory.metadata?.origin;
  if (typeof origin !== 'string' || origin === '') return 'Conversa';
  return ORIGINS[origin] ?? origin;
}

export function failureReason(code: string | null): string {
  return (code !== null && FAILURES[code]) || FAILURES.internal!;
}

const KIB = 1024;
const MIB = KIB * 1024;

export function memorySize(bytes: number): string {
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)} MB`;
  if (bytes >= KIB) return `${Math.max(1, Math.round(bytes / KIB))} KB`;
  return `${bytes} B`;
}

export function documentStatus(document: StoredDocument): { text: string; failed: boolean } {
  if (document.indexStatus === 'indexed') return { text: `Indexado em ${dayMonthYear(document.indexedAt)}`, failed: false };
  if (document.indexStatus === 'index_failed') return { text: `Falhou: ${failureReason(document.failureCode)}`, failed: true };
  return { text: 'Indexando…', failed: false };
}

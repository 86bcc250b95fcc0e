// The texts and tones that name where a document stands in the service's indexing.
import type { DocumentStructure, StoredDocument } from '../../../shared/api';

export type StatusTone = 'info' | 'warning' | 'success' | 'danger';

export interface StatusLabel {
  text: string;
  tone: StatusTone;
}

export const UPLOADING_LABEL: StatusLabel = { text: 'Enviando', tone: 'info' };
export const INDEXING_LABEL: StatusLabel = { text: 'Indexando', tone: 'warning' };
export const INDEXED_LABEL: StatusLabel = { text: 'Indexado', tone: 'success' };
export const ATTENTION_LABEL: StatusLabel = { text: 'Requer atenção', tone: 'danger' };

const FAILURE_REASONS = new Map<string | null, string>([
  ['parse_failed', 'Não foi possível ler o arquivo'],
  ['no_text_found', 'Nenhum texto extraído do arquivo'],
  ['embedding_unavailable', 'O serviço de indexação não respondeu'],
  ['storage_unavailable', 'O arquivo não estava acessível'],
]);

/** "internal", no code and codes the page does not know yet share the general reason. */
export function failureReason(code: string | null): string {
  return FAILURE_REASONS.get(code) ?? 'A indexação falhou';
}

/** The table's pill; a status the page does not know yet reads as still indexing. */
export function rowStatusLabel(indexStatus: string): StatusLabel {
  if (indexStatus === 'pending_upload') return UPLOADING_LABEL;
  if (indexStatus === 'indexed') return INDEXED_LABEL;
  if (indexStatus === 'index_failed') return ATTENTION_LABEL;
  return INDEXING_LABEL;
}

/** The inspector's pill: only finished states have a name of their own. */
export function inspectorStatusLabel(indexStatus: string): StatusLabel {
  if (indexStatus === 'indexed') return INDEXED_LABEL;
  if (indexStatus === 'index_failed') return ATTENTION_LABEL;
  return INDEXING_LABEL;
}

export const CASE_NAME = 'Caso do piloto';

export function rowDetailText(document: Pick<StoredDocument, 'indexStatus' | 'failureCode'>): string {
  if (document.indexStatus === 'indexed') return `Indexado pela IA · ${CASE_NAME}`;
  if (document.indexStatus === 'index_failed') return failureReason(document.failureCode);
  return 'Indexando…';
}

export function structureSummary(structure: DocumentStructure): string {
  const passages = structure.chunks === 1 ? '1 trecho indexado' : `${structure.chunks} trechos indexados`;
  const pages = structure.pages ? ` · páginas ${structure.pages.from}–${structure.pages.to}` : '';
  return `${passages}${pages}. O agente responde citando o documento e o trecho.`;
}

/** What the composer receives when the lawyer asks about a document. */
export function askDraft(filename: string): string {
  return `Sobre o documento “${filename}”: `;
}

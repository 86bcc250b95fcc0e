// Which documents the library hands to the table, and which rows the table shows in what order.
import type { StoredDocument } from '../../../shared/api';
import { documentTime } from './document-date';
import type { DocumentScope, DocumentSort, StatusFilter } from './table-options';

export const RECENT_WINDOW_MS = 604800000;

// A time slightly ahead of this machine's clock (the service's clock) still counts as recent.
function isRecent(document: StoredDocument, now: number): boolean {
  const time = documentTime(document);
  return !Number.isNaN(time) && now - time < RECENT_WINDOW_MS;
}

export function scopeDocuments(documents: StoredDocument[], scope: DocumentScope, now: number): StoredDocument[] {
  return scope === 'recent' ? documents.filter((document) => isRecent(document, now)) : documents;
}

export function scopeCounts(documents: StoredDocument[], now: number): Record<DocumentScope, number> {
  return {
    all: documents.length,
    recent: documents.filter((document) => isRecent(document, now)).length,
    case: documents.length,
  };
}

const FILTER_STATUS: Record<Exclude<StatusFilter, 'all'>, string> = {
  indexed: 'indexed',
  processing: 'registered',
  attention: 'index_failed',
};

const NAME_ORDER = new Intl.Collator('pt-BR');

// Unreadable times sort after every readable one.
function newestFirst(a: StoredDocument, b: StoredDocument): number {
  const left = documentTime(a);
  const right = documentTime(b);
  if (Number.isNaN(left) || Number.isNaN(right)) return Number(Number.isNaN(left)) - Number(Number.isNaN(right));
  return right - left;
}

const SORTS: Record<DocumentSort, (a: StoredDocument, b: StoredDocument) => number> = {
  name: (a, b) => NAME_ORDER.compare(a.filename, b.filename),
  size: (a, b) => b.sizeBytes - a.sizeBytes,
  recent: newestFirst,
};

export interface RowQuery {
  search: string;
  filter: StatusFilter;
  sort: DocumentSort;
}

export function tableRows(documents: StoredDocument[], query: RowQuery): StoredDocument[] {
  const needle = query.search.trim().toLowerCase();
  const filter = query.filter;
  return documents
    .filter((document) => needle === '' || document.filename.toLowerCase().includes(needle))
    .filter((document) => filter === 'all' || document.indexStatus === FILTER_STATUS[filter])
    .sort(SORTS[query.sort]);
}

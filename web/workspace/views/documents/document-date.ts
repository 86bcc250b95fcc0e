// The date a document row shows: when the file was acquired, else when it was stored.
import type { StoredDocument } from '../../../shared/api';
import { formatPtBr } from '../../../shared/utils';

type Dated = Pick<StoredDocument, 'acquiredAt' | 'createdAt'>;

/** Milliseconds since the epoch, or NaN when the stored text does not parse. */
export function documentTime(document: Dated): number {
  return Date.parse(document.acquiredAt ?? document.createdAt);
}

/** "05 de mar. de 2025" becomes "05 mar 2025"; an unreadable time gives "—". */
export function documentDateText(document: Dated): string {
  const time = documentTime(document);
  if (Number.isNaN(time)) return '—';
  return formatPtBr(time, { day: '2-digit', month: 'short', year: 'numeric' }).replace(/\s+de\s+/g, ' ').replaceAll('.', '');
}

// Document records for the tests of this view: a plain indexed file unless told otherwise.
import type { StoredDocument } from '../../../shared/api';

export function storedDocument(fields: Partial<StoredDocument> = {}): StoredDocument {
  return {
    id: 'doc-1',
    filename: 'contrato.pdf',
    contentType: 'application/pdf',
    sizeBytes: 2048,
    createdAt: '2025-03-05T12:00:00Z',
    acquiredAt: null,
    indexStatus: 'indexed',
    indexedAt: '2025-03-05T12:01:00Z',
    failureCode: null,
    ...fields,
  };
}

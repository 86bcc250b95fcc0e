import { describe, expect, it } from 'vitest';
import { RECENT_WINDOW_MS, scopeCounts, scopeDocuments, tableRows, type RowQuery } from './document-rows';
import { storedDocument } from './test-documents';

const NOW = Date.UTC(2025, 2, 10, 12);
const ago = (ms: number) => new Date(NOW - ms).toISOString();

const DOCS = [
  storedDocument({ id: 'a', filename: 'Ávila - Contrato.pdf', sizeBytes: 300, acquiredAt: ago(3000), indexStatus: 'indexed' }),
  storedDocument({ id: 'b', filename: 'banco.docx', sizeBytes: 900, createdAt: ago(1000), indexStatus: 'registered' }),
  storedDocument({ id: 'c', filename: 'CONTRATO social.txt', sizeBytes: 100, createdAt: ago(2000), indexStatus: 'index_failed' }),
  storedDocument({ id: 'd', filename: 'ata.png', sizeBytes: 500, createdAt: 'sem data', indexStatus: 'pending_upload' }),
  storedDocument({ id: 'e', filename: 'zeta.pdf', sizeBytes: 700, acquiredAt: ago(500), indexStatus: 'indexed' }),
];

describe('tableRows', () => {
  it.each<[string, Partial<RowQuery>, string[]]>([
    ['newest first, unreadable times last', {}, ['e', 'b', 'c', 'a', 'd']],
    ['by name in Portuguese order', { sort: 'name' }, ['d', 'a', 'b', 'c', 'e']],
    ['largest first', { sort: 'size' }, ['b', 'e', 'd', 'a', 'c']],
    ['search ignores case and surrounding blanks', { search: '  contrato ', sort: 'name' }, ['a', 'c']],
    ['a blank search keeps all', { search: '   ', sort: 'size' }, ['b', 'e', 'd', 'a', 'c']],
    ['search with no match', { search: 'recurso' }, []],
    ['indexed only', { filter: 'indexed' }, ['e', 'a']],
    ['processing is the registered ones', { filter: 'processing' }, ['b']],
    ['attention is the failed ones', { filter: 'attention' }, ['c']],
    ['search and filter together', { search: 'contrato', filter: 'indexed' }, ['a']],
  ])('%s', (_case, query, ids) => {
    const rows = tableRows(DOCS, { search: '', filter: 'all', sort: 'recent', ...query });
    expect(rows.map((row) => row.id)).toEqual(ids);
  });

  it('leaves the given list in its order', () => {
    tableRows(DOCS, { search: '', filter: 'all', sort: 'size' });
    expect(DOCS.map((document) => document.id)).toEqual(['a', 'b', 'c', 'd', 'e']);
  });
});

describe('scopes', () => {
  const docs = [
    storedDocument({ id: 'fresh', acquiredAt: ago(RECENT_WINDOW_MS - 1) }),
    storedDocument({ id: 'week', acquiredAt: ago(RECENT_WINDOW_MS) }),
    storedDocument({ id: 'created-fresh', createdAt: ago(60_000) }),
    storedDocument({ id: 'acquired-old', acquiredAt: ago(30 * 86_400_000), createdAt: ago(1000) }),
    storedDocument({ id: 'unreadable', createdAt: 'x' }),
  ];

  it.each([
    ['all', ['fresh', 'week', 'created-fresh', 'acquired-old', 'unreadable']],
    ['case', ['fresh', 'week', 'created-fresh', 'acquired-old', 'unreadable']],
    ['recent', ['fresh', 'created-fresh']],
  ] as const)('%s', (scope, ids) => {
    expect(scopeDocuments(docs, scope, NOW).map((document) => document.id)).toEqual(ids);
  });

  it('counts each scope', () => {
    expect(scopeCounts(docs, NOW)).toEqual({ all: 5, recent: 2, case: 5 });
  });
});

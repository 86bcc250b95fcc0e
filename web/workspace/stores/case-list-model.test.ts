import { describe, expect, it } from 'vitest';
import {
  caseTitle,
  createCaseFilterStore,
  deadlineBucket,
  filterCases,
  matchesCaseSearch,
  nextDeadlines,
  paginate,
  sortCases,
  type CaseListCase,
  type CaseListDeadline,
  type CaseSort,
} from './case-list-model';

function item(id: string, fields: Partial<CaseListCase> = {}): CaseListCase {
  return { id, title: `Caso ${id}`, cnj: null, createdAt: '2025-01-01T00:00:00Z', archivedAt: null, ...fields };
}

function deadline(id: string, caseId: string, fields: Partial<CaseListDeadline> = {}): CaseListDeadline {
  return { id, caseId, dueDate: '2025-03-01', createdAt: '2025-01-01T00:00:00Z', state: 'detectado', daysRemaining: 5, ...fields };
}

describe('titles and next deadlines', () => {
  it('falls back only for a missing title', () => {
    expect([caseTitle({ title: null }), caseTitle({ title: '' }), caseTitle({ title: 'Ação' })]).toEqual(['Caso sem título', '', 'Ação']);
  });

  it('keeps the earliest live deadline of each case, earlier creation then smaller id on ties', () => {
    const next = nextDeadlines([
      deadline('d-discarded', 'a', { dueDate: '2025-01-01', state: 'descartado' }),
      deadline('d-undated', 'a', { dueDate: null }),
      deadline('d-late', 'a', { dueDate: '2025-02-10', createdAt: '2025-01-01T00:00:00Z' }),
      deadline('d-early', 'a', { dueDate: '2025-02-10', createdAt: '2024-12-01T00:00:00Z' }),
      deadline('d-2', 'b', { dueDate: '2025-04-01' }),
      deadline('d-1', 'b', { dueDate: '2025-04-01' }),
      deadline('d-bad', 'c', { dueDate: 'amanhã' }),
      deadline('d-ok', 'c', { dueDate: '2030-01-01' }),
      deadline('d-only-discarded', 'd', { state: 'descartado' }),
    ]);
    expect(Object.fromEntries([...next].map(([caseId, found]) => [caseId, found.id]))).toEqual({ a: 'd-early', b: 'd-1', c: 'd-ok' });
  });

  it('compares creation instants before their texts', () => {
    // As text the second would come first; as instants the first is earlier.
    const next = nextDeadlines([
      deadline('x', 'a', { createdAt: '2025-01-01T03:00:00+03:00' }),
      deadline('y', 'a', { createdAt: '2025-01-01T00:30:00Z' }),
    ]);
    expect(next.get('a')?.id).toBe('x');
  });

  it.each<[number | null, string]>([
    [-1, 'overdue'],
    [0, 'today'],
    [7, 'next7'],
    [8, 'later'],
    [null, 'none'],
  ])('days remaining %s → %s', (daysRemaining, bucket) => {
    const next = nextDeadlines([deadline('d', 'a', { daysRemaining })]);
    expect(deadlineBucket({ id: 'a' }, next)).toBe(bucket);
  });

  it('puts a case without a next deadline in "none"', () => {
    expect(deadlineBucket({ id: 'a' }, nextDeadlines([deadline('d', 'a', { state: 'descartado', daysRemaining: -4 })]))).toBe('none');
  });
});

describe('search and filters', () => {
  it.each<[string, Partial<CaseListCase>, boolean]>([
    ['12345', { title: 'Processo 12345' }, true],
    ['12345', { title: 'Outro', cnj: '00012345000000000000' }, true],
    ['123-45', { title: 'Outro', cnj: '00012345000000000000' }, true],
    ['12345', { title: 'Outro', cnj: null }, false],
    ['SILVA', { title: 'Ação de Silva' }, true],
    ['acao', { title: 'Ação' }, false],
    ['  ', { title: 'Qualquer' }, true],
    ['sem título', { title: null }, true],
    ['-', { title: 'Outro', cnj: '00012345000000000000' }, false],
  ])('"%s" against %o → %s', (search, fields, found) => {
    expect(matchesCaseSearch(item('a', fields), search)).toBe(found);
  });

  it('drops by status, bucket and search, keeping the order', () => {
    const cases = [
      item('a', { title: 'Alfa' }),
      item('b', { title: 'Beta', archivedAt: '2025-02-01T00:00:00Z' }),
      item('c', { title: 'Gama' }),
      item('d', { title: 'Alfa dois' }),
    ];
    const next = nextDeadlines([deadline('1', 'a', { daysRemaining: 0 }), deadline('2', 'b', { daysRemaining: 0 }), deadline('3', 'c', { daysRemaining: 9 })]);
    const ids = (filters: Parameters<typeof filterCases>[2]) => filterCases(cases, next, filters).map((found) => found.id);
    expect(ids({ status: 'all', deadline: 'all', search: '' })).toEqual(['a', 'b', 'c', 'd']);
    expect(ids({ status: 'active', deadline: 'all', search: '' })).toEqual(['a', 'c', 'd']);
    expect(ids({ status: 'archived', deadline: 'all', search: '' })).toEqual(['b']);
    expect(ids({ status: 'all', deadline: 'today', search: '' })).toEqual(['a', 'b']);
    expect(ids({ status: 'all', deadline: 'none', search: '' })).toEqual(['d']);
    expect(ids({ status: 'active', deadline: 'all', search: 'alfa' })).toEqual(['a', 'd']);
  });
});

describe('sort orders', () => {
  const cases = [
    item('b', { title: 'beta', createdAt: '2025-01-02T00:00:00Z' }),
    item('a', { title: 'Ábaco', createdAt: '2025-01-02T00:00:00Z' }),
    item('c', { title: null, createdAt: '2025-01-05T00:00:00Z' }),
    item('d', { title: '', createdAt: '2025-01-01T00:00:00Z' }),
    item('e', { title: 'beta', createdAt: '2025-01-03T00:00:00Z' }),
    item('f', { title: 'zeta', createdAt: 'ontem' }),
  ];
  const next = nextDeadlines([
    deadline('1', 'b', { dueDate: '2025-02-01' }),
    deadline('2', 'd', { dueDate: '2025-01-10' }),
    deadline('3', 'e', { dueDate: '2025-02-01' }),
  ]);

  it.each<[CaseSort, string[]]>([
    // The empty title sorts first as empty text; the missing one as "Caso sem título".
    ['name-asc', ['d', 'a', 'e', 'b', 'c', 'f']],
    ['name-desc', ['f', 'c', 'e', 'b', 'a', 'd']],
    // Equal instants: smaller id first; the unparsable date last both ways.
    ['newest', ['c', 'e', 'a', 'b', 'd', 'f']],
    ['oldest', ['d', 'a', 'b', 'e', 'c', 'f']],
    // Same due date in newest order; no deadline after all, newest of those first.
    ['deadline', ['d', 'e', 'b', 'c', 'a', 'f']],
  ])('%s', (sort, order) => {
    const before = cases.map((found) => found.id);
    expect(sortCases(cases, sort, next).map((found) => found.id)).toEqual(order);
    expect(cases.map((found) => found.id)).toEqual(before);
  });

  it('puts a next deadline whose date does not parse after the dated ones, before the cases without one', () => {
    const three = [item('none', { createdAt: '2025-01-09T00:00:00Z' }), item('bad'), item('dated')];
    const map = nextDeadlines([deadline('1', 'bad', { dueDate: 'em breve' }), deadline('2', 'dated', { dueDate: '2031-01-01' })]);
    expect(sortCases(three, 'deadline', map).map((found) => found.id)).toEqual(['dated', 'bad', 'none']);
  });

  it('sorts and searches a record changed in place by its new title and date', () => {
    const changing = item('a', { title: 'Alfa', createdAt: '2025-01-01T00:00:00Z' });
    const other = item('b', { title: 'Beta', createdAt: '2025-01-02T00:00:00Z' });
    expect(sortCases([changing, other], 'name-asc', new Map()).map((found) => found.id)).toEqual(['a', 'b']);
    expect(matchesCaseSearch(changing, 'alfa')).toBe(true);
    Object.assign(changing, { title: 'Zeta', createdAt: '2025-01-03T00:00:00Z' });
    expect(sortCases([changing, other], 'name-asc', new Map()).map((found) => found.id)).toEqual(['b', 'a']);
    expect(sortCases([changing, other], 'newest', new Map()).map((found) => found.id)).toEqual(['a', 'b']);
    expect(matchesCaseSearch(changing, 'alfa')).toBe(false);
  });

  it('ties equal instants written differently by their text, later text first', () => {
    // By id alone "a" would come first.
    const tied = [item('a', { createdAt: '2025-01-01T00:00:00.000Z' }), item('b', { createdAt: '2025-01-01T00:00:00Z' })];
    expect(sortCases(tied, 'newest', new Map()).map((found) => found.id)).toEqual(['b', 'a']);
  });
});

describe('paging', () => {
  const list = Array.from({ length: 41 }, (_, index) => index);

  it.each<[string, number[], number, { page: number; totalPages: number; first: number | undefined; count: number }]>([
    ['41 items, page 1', list, 1, { page: 1, totalPages: 3, first: 0, count: 20 }],
    ['page 5 shows the last page', list, 5, { page: 3, totalPages: 3, first: 40, count: 1 }],
    ['page 0 shows the first', list, 0, { page: 1, totalPages: 3, first: 0, count: 20 }],
    ['a fraction rounds down', list, 2.9, { page: 2, totalPages: 3, first: 20, count: 20 }],
    ['NaN shows the first', list, Number.NaN, { page: 1, totalPages: 3, first: 0, count: 20 }],
    ['empty list', [], 3, { page: 1, totalPages: 1, first: undefined, count: 0 }],
  ])('%s', (_case, items, requested, expected) => {
    const result = paginate(items, requested);
    expect({ page: result.page, totalPages: result.totalPages, first: result.items[0], count: result.items.length }).toEqual(expected);
    expect(result.totalItems).toBe(items.length);
  });
});

describe('filter store', () => {
  it('sends every change of a choice back to the first page, and clearing keeps the sort', () => {
    const store = createCaseFilterStore();
    const { setPage, setSearch, setStatus, setDeadline, setSort, clearFilters } = store.getState();
    for (const change of [() => setSearch('x'), () => setStatus('archived'), () => setDeadline('today'), () => setSort('oldest')]) {
      setPage(4);
      change();
      expect(store.getState().page).toBe(1);
    }
    setPage(2);
    clearFilters();
    expect(store.getState()).toMatchObject({ status: 'all', deadline: 'all', search: '', sort: 'oldest', page: 1 });
  });
});

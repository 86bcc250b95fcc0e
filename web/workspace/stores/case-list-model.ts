// The rules behind the cases list: title fallback, each case's next deadline, deadline buckets,
// search and filters, the five sort orders and paging; and the store that keeps the lawyer's
// choices while the page lives.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Case, Deadline } from '../../shared/api';

export type CaseListCase = Pick<Case, 'id' | 'title' | 'cnj' | 'createdAt' | 'archivedAt'>;
export type CaseListDeadline = Pick<Deadline, 'id' | 'caseId' | 'dueDate' | 'createdAt' | 'state' | 'daysRemaining'>;

type DeadlineBucket = 'overdue' | 'today' | 'next7' | 'later' | 'none';
export type CaseSort = 'name-asc' | 'name-desc' | 'newest' | 'oldest' | 'deadline';
export type CaseStatusFilter = 'all' | 'active' | 'archived';
export type CaseDeadlineFilter = 'all' | DeadlineBucket;

const CASE_PAGE_SIZE = 20;
const UNTITLED_CASE = 'Caso sem título';
const DISCARDED = 'descartado';

interface CasePage<T> {
  items: T[];
  page: number;
  totalPages: number;
  totalItems: number;
}

interface CaseFilters {
  status: CaseStatusFilter;
  deadline: CaseDeadlineFilter;
  search: string;
}

// Made once: building a collator costs far more than a comparison.
const collator = new Intl.Collator('pt-BR');

export function caseTitle(item: Pick<Case, 'title'>): string {
  return item.title ?? UNTITLED_CASE;
}

// A date that does not parse comes after every one that does; two of them tie here and fall
// through to the text comparison.
function instant(text: string | null): number {
  if (text === null) return Number.NaN;
  return Date.parse(text);
}

function compareInstants(a: number, b: number): number {
  const aValid = !Number.isNaN(a);
  const bValid = !Number.isNaN(b);
  if (aValid && bValid) return a - b;
  if (aValid !== bValid) return aValid ? -1 : 1;
  return 0;
}

function compareText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Earlier date first, unparsable dates last, then the texts themselves. */
function compareDates(a: string, aInstant: number, b: string, bInstant: number): number {
  return compareInstants(aInstant, bInstant) || compareText(a, b);
}

export function nextDeadlines<D extends CaseListDeadline>(deadlines: readonly D[]): Map<string, D> {
  const next = new Map<string, D>();
  for (const deadline of deadlines) {
    if (deadline.state === DISCARDED || deadline.dueDate === null) continue;
    const held = next.get(deadline.caseId);
    if (held === undefined || comesFirst(deadline, held)) next.set(deadline.caseId, deadline);
  }
  return next;
}

const DAY = /^\d{4}-\d{2}-\d{2}$/;

// Two plain days compare as text without parsing; anything else through its instant.
function compareDays(a: string, b: string): number {
  if (a === b) return 0;
  if (DAY.test(a) && DAY.test(b)) return a < b ? -1 : 1;
  return compareDates(a, instant(a), b, instant(b));
}

// Runs once per deadline: the instants of `createdAt` are parsed only on equal due days.
function comesFirst(a: CaseListDeadline, b: CaseListDeadline): boolean {
  const order =
    compareDays(a.dueDate!, b.dueDate!) ||
    compareDates(a.createdAt, instant(a.createdAt), b.createdAt, instant(b.createdAt)) ||
    compareText(a.id, b.id);
  return order < 0;
}

function bucketOfDays(days: number | null | undefined): DeadlineBucket {
  if (days === null || days === undefined || Number.isNaN(days)) return 'none';
  if (days < 0) return 'overdue';
  if (days === 0) return 'today';
  if (days <= 7) return 'next7';
  return 'later';
}

export function deadlineBucket(item: Pick<Case, 'id'>, next: ReadonlyMap<string, CaseListDeadline>): DeadlineBucket {
  return bucketOfDays(next.get(item.id)?.daysRemaining);
}

// What each case contributes to searching and sorting, worked out once per case record: the
// list is the same objects from one keystroke to the next.
interface CaseKeys {
  source: Pick<Case, 'title' | 'createdAt'>;
  title: string;
  lowerTitle: string;
  created: number;
}

const keysOf = new WeakMap<object, CaseKeys>();

function caseKeys(item: Pick<Case, 'title' | 'createdAt'>): CaseKeys {
  let keys = keysOf.get(item);
  // A record changed in place is worked out again.
  if (keys === undefined || keys.source.title !== item.title || keys.source.createdAt !== item.createdAt) {
    const title = caseTitle(item);
    keys = { source: { title: item.title, createdAt: item.createdAt }, title, lowerTitle: title.toLowerCase(), created: instant(item.createdAt) };
    keysOf.set(item, keys);
  }
  return keys;
}

function matchesNeedle(item: Pick<Case, 'title' | 'cnj' | 'createdAt'>, needle: string, digits: string): boolean {
  if (needle === '') return true;
  if (caseKeys(item).lowerTitle.includes(needle)) return true;
  return digits !== '' && item.cnj !== null && item.cnj.includes(digits);
}

export function matchesCaseSearch(item: Pick<Case, 'title' | 'cnj' | 'createdAt'>, search: string): boolean {
  const needle = search.trim().toLowerCase();
  return matchesNeedle(item, needle, needle.replace(/\D/g, ''));
}

export function filterCases<C extends CaseListCase>(
  cases: readonly C[],
  next: ReadonlyMap<string, CaseListDeadline>,
  filters: CaseFilters,
): C[] {
  const needle = filters.search.trim().toLowerCase();
  const digits = needle.replace(/\D/g, '');
  return cases.filter((item) => {
    const archived = item.archivedAt !== null;
    if (filters.status === 'active' && archived) return false;
    if (filters.status === 'archived' && !archived) return false;
    if (filters.deadline !== 'all' && deadlineBucket(item, next) !== filters.deadline) return false;
    return matchesNeedle(item, needle, digits);
  });
}

// Sort keys are worked out once per case, not once per comparison.
interface Keyed<C> {
  item: C;
  created: number;
  title: string;
  due: string | null;
  dueInstant: number;
}

// Later instants first; a date that does not parse still goes last.
function newestOrder<C extends CaseListCase>(a: Keyed<C>, b: Keyed<C>): number {
  const aValid = !Number.isNaN(a.created);
  const bValid = !Number.isNaN(b.created);
  if (aValid !== bValid) return aValid ? -1 : 1;
  if (aValid && a.created !== b.created) return b.created - a.created;
  return compareText(b.item.createdAt, a.item.createdAt) || compareText(a.item.id, b.item.id);
}

function oldestOrder<C extends CaseListCase>(a: Keyed<C>, b: Keyed<C>): number {
  return compareDates(a.item.createdAt, a.created, b.item.createdAt, b.created) || compareText(a.item.id, b.item.id);
}

function deadlineOrder<C extends CaseListCase>(a: Keyed<C>, b: Keyed<C>): number {
  if (a.due === null || b.due === null) {
    if (a.due !== b.due) return a.due === null ? 1 : -1;
    return newestOrder(a, b);
  }
  return compareDates(a.due, a.dueInstant, b.due, b.dueInstant) || newestOrder(a, b);
}

const ORDERS: Record<CaseSort, <C extends CaseListCase>(a: Keyed<C>, b: Keyed<C>) => number> = {
  'name-asc': (a, b) => collator.compare(a.title, b.title) || newestOrder(a, b),
  'name-desc': (a, b) => collator.compare(b.title, a.title) || newestOrder(a, b),
  newest: newestOrder,
  oldest: oldestOrder,
  deadline: deadlineOrder,
};

export function sortCases<C extends CaseListCase>(
  cases: readonly C[],
  sort: CaseSort,
  next: ReadonlyMap<string, CaseListDeadline>,
): C[] {
  const keyed = cases.map((item): Keyed<C> => {
    const due = next.get(item.id)?.dueDate ?? null;
    const keys = caseKeys(item);
    return { item, created: keys.created, title: keys.title, due, dueInstant: due === null ? Number.NaN : instant(due) };
  });
  keyed.sort(ORDERS[sort] ?? newestOrder);
  return keyed.map((entry) => entry.item);
}

export function paginate<T>(list: readonly T[], requestedPage: number, size: number = CASE_PAGE_SIZE): CasePage<T> {
  const totalItems = list.length;
  const totalPages = Math.max(1, Math.ceil(totalItems / size));
  const whole = Math.floor(requestedPage);
  const page = Number.isNaN(whole) ? 1 : Math.min(totalPages, Math.max(1, whole));
  const start = (page - 1) * size;
  return { items: list.slice(start, start + size), page, totalPages, totalItems };
}

export interface CaseFilterState extends CaseFilters {
  sort: CaseSort;
  page: number;
  setStatus(status: CaseStatusFilter): void;
  setDeadline(deadline: CaseDeadlineFilter): void;
  setSort(sort: CaseSort): void;
  setSearch(search: string): void;
  setPage(page: number): void;
  clearFilters(): void;
}

export type CaseFilterStore = StoreApi<CaseFilterState>;

const INITIAL_FILTERS: CaseFilters = { status: 'all', deadline: 'all', search: '' };

export function createCaseFilterStore(): CaseFilterStore {
  return createStore<CaseFilterState>()((set) => ({
    ...INITIAL_FILTERS,
    sort: 'newest',
    page: 1,
    setStatus: (status) => set({ status, page: 1 }),
    setDeadline: (deadline) => set({ deadline, page: 1 }),
    setSort: (sort) => set({ sort, page: 1 }),
    setSearch: (search) => set({ search, page: 1 }),
    setPage: (page) => set({ page }),
    clearFilters: () => set({ ...INITIAL_FILTERS, page: 1 }),
  }));
}

/** Whether any choice but the sort order narrows the list. */
export function filtersActive(filters: CaseFilters): boolean {
  return filters.status !== 'all' || filters.deadline !== 'all' || filters.search.trim() !== '';
}

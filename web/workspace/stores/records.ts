// The stores of the office's records (cases and clients, processes, deadlines), made once per
// page beside the others and reached by the record views through the page's stores.
import { useStore } from 'zustand';
import type { ProcessRecord } from '../../shared/api';
import { createCaseFilterStore, type CaseFilterState, type CaseFilterStore } from './case-list-model';
import { createCasesStore, type CasesApi, type CasesState, type CasesStore } from './cases-store';
import { usePageStores, type PageStores } from './context';
import { createDeadlinesStore, type DeadlinesState, type DeadlinesStore, type DeadlinesStoreDeps } from './deadlines-store';
import type { ServiceOps } from './service-ops';
import { createProcessesStore, type ProcessesState, type ProcessesStore } from './processes-store';

export interface RecordsStores {
  caseFilters: CaseFilterStore;
  cases: CasesStore;
  processes: ProcessesStore;
  deadlines: DeadlinesStore;
}

interface RecordsDeps {
  api: CasesApi & ServiceOps<'lookupProcess'> & DeadlinesStoreDeps['api'];
  expire(): void;
  setLastConsultedProcess(process: ProcessRecord): void;
  /** Interval of the deadline analysis polling (tests shorten it). */
  analysisPollMs?: number;
  log?(message: string, error: unknown): void;
}

export function createRecordsStores(deps: RecordsDeps): RecordsStores {
  const { api, expire, log } = deps;
  return {
    caseFilters: createCaseFilterStore(),
    cases: createCasesStore({ api, expire, log }),
    processes: createProcessesStore({ api, expire, log, setLastConsultedProcess: deps.setLastConsultedProcess }),
    deadlines: createDeadlinesStore({ api, expire, log, pollMs: deps.analysisPollMs }),
  };
}

/** The page's stores with the records beside them. */
export type PageStoresWithRecords = PageStores & { records: RecordsStores };

export function useRecords(): RecordsStores {
  const { records } = usePageStores() as PageStores & { records?: RecordsStores };
  if (records === undefined) throw new Error('no records stores on this page');
  return records;
}

export function useCaseFilters<T>(select: (state: CaseFilterState) => T): T {
  return useStore(useRecords().caseFilters, select);
}

export function useCases<T>(select: (state: CasesState) => T): T {
  return useStore(useRecords().cases, select);
}

export function useProcesses<T>(select: (state: ProcessesState) => T): T {
  return useStore(useRecords().processes, select);
}

export function useDeadlines<T>(select: (state: DeadlinesState) => T): T {
  return useStore(useRecords().deadlines, select);
}

// The office's cases and clients as the service keeps them: the list with the deadlines that
// give each case its next one, the import by OAB registration (with the source's waiting
// countdown), the addition by CNJ number, archive and restore, each case's stored process and
// the parties index. The view's state lives only while a view is open: `open` starts afresh and
// `close` drops whatever is still on its way.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Case, CaseDetail, CnjImportResult, Deadline, OabImportResult, PartyIndex } from '../../shared/api';
import { ApiError } from '../../shared/api/error';
import { handleSessionExpiry, oabImportErrorText, processLookupErrorText, SHARED_TEXTS } from '../../shared/errors';
import { isValidCnj, normalizeCnj } from '../../shared/utils';
import { latestRequest } from './latest-request';
import type { ServiceOps } from './service-ops';

const CASES_TEXTS = {
  loadFailed: 'Não foi possível carregar os seus casos. Verifique a API e a rede.',
  serviceUnreachable: 'Não foi possível falar com o serviço. Verifique a API e a rede.',
  archiveFailed: 'Não foi possível alterar o status do caso. Verifique a API e a rede.',
  partiesFailed: 'Não foi possível carregar as partes. Verifique a API e a rede.',
} as const;

const RATE_LIMIT_WAIT_SECONDS = 30;

type ImportState = { kind: 'idle' } | { kind: 'in-flight' } | { kind: 'waiting'; secondsLeft: number };

type CaseDetailRead = { state: 'loading' } | { state: 'error' } | { state: 'ready'; detail: CaseDetail };

interface CasesFields {
  cases: Case[] | null;
  deadlines: Deadline[];
  loadError: string | null;
  importState: ImportState;
  importError: string | null;
  importResult: OabImportResult | null;
  changingCaseId: string | null;
  archiveError: string | null;
  adding: boolean;
  additionError: string | null;
  additionResult: CnjImportResult | null;
  details: Record<string, CaseDetailRead>;
  parties: PartyIndex | null;
  partiesError: string | null;
}

interface CasesActions {
  /** The cases view appears: everything but the filters starts afresh and the cases load. */
  openCases(): void;
  /** The clients view appears: the parties load afresh. */
  openClients(): void;
  /** A view goes away: the countdown stops and answers still on their way are dropped. */
  close(): void;
  loadCases(): Promise<void>;
  importFromOab(hasRegistration: boolean): Promise<void>;
  /** True when the case was added (the form's field may be emptied). */
  addByCnj(text: string): Promise<boolean>;
  toggleArchive(item: Case): Promise<void>;
  readDetail(caseId: string): Promise<void>;
  loadParties(): Promise<void>;
}

export type CasesState = CasesFields & CasesActions;
export type CasesStore = StoreApi<CasesState>;

export type CasesApi = ServiceOps<
  'listCases' | 'listDeadlines' | 'importCasesFromOab' | 'importCaseByCnj' | 'archiveCase' | 'restoreCase' | 'getCaseDetail' | 'listCaseParties'
>;

interface CasesStoreDeps {
  api: CasesApi;
  expire(): void;
  log?(message: string, error: unknown): void;
}

function initialCasesFields(): CasesFields {
  return {
    cases: null,
    deadlines: [],
    loadError: null,
    importState: { kind: 'idle' },
    importError: null,
    importResult: null,
    changingCaseId: null,
    archiveError: null,
    adding: false,
    additionError: null,
    additionResult: null,
    details: {},
    parties: null,
    partiesError: null,
  };
}

// The source asks for a pause with its code, or with a bare 429.
function isRateLimited(error: unknown): boolean {
  return error instanceof ApiError && (error.code === 'provider_rate_limited' || error.status === 429);
}

export function createCasesStore(deps: CasesStoreDeps): CasesStore {
  const log = deps.log ?? ((message, error) => console.error(message, error));
  return createStore<CasesState>()((set, get) => {
    // Each opening of a view is one session; an answer of an older session is dropped.
    let session = 0;
    const caseLoads = latestRequest();
    const partyLoads = latestRequest();
    let ticker: ReturnType<typeof setInterval> | null = null;

    const stopTicker = () => {
      if (ticker !== null) clearInterval(ticker);
      ticker = null;
    };

    const startWaiting = () => {
      stopTicker();
      set({ importState: { kind: 'waiting', secondsLeft: RATE_LIMIT_WAIT_SECONDS } });
      ticker = setInterval(() => {
        const current = get().importState;
        if (current.kind !== 'waiting' || current.secondsLeft <= 1) {
          stopTicker();
          set({ importState: { kind: 'idle' } });
        } else {
          set({ importState: { kind: 'waiting', secondsLeft: current.secondsLeft - 1 } });
        }
      }, 1000);
    };

    const sourceFailureText = (error: unknown, table: (error: ApiError) => string, what: string): string => {
      if (error instanceof ApiError) return table(error);
      log(what, error);
      return CASES_TEXTS.serviceUnreachable;
    };

    const loadCases = async () => {
      const mine = session;
      const isNewest = caseLoads.begin();
      const current = () => mine === session && isNewest();
      try {
        const cases = await deps.api.listCases();
        if (!current()) return;
        set({ cases, loadError: null });
      } catch (error) {
        if (!current() || handleSessionExpiry(error, deps.expire)) return;
        log('cases load failed', error);
        set({ loadError: CASES_TEXTS.loadFailed });
        return;
      }
      try {
        const deadlines = await deps.api.listDeadlines();
        if (current()) set({ deadlines });
      } catch (error) {
        if (!current() || handleSessionExpiry(error, deps.expire)) return;
        log('deadlines for the cases failed to load', error);
      }
    };

    const loadParties = async () => {
      const mine = session;
      const isNewest = partyLoads.begin();
      try {
        const parties = await deps.api.listCaseParties();
        if (mine !== session || !isNewest()) return;
        set({ parties, partiesError: null });
      } catch (error) {
        if (mine !== session || !isNewest() || handleSessionExpiry(error, deps.expire)) return;
        log('parties load failed', error);
        set({ partiesError: CASES_TEXTS.partiesFailed });
      }
    };

    const close = () => {
      session += 1;
      stopTicker();
    };

    return {
      ...initialCasesFields(),
      openCases() {
        close();
        set(initialCasesFields());
        void loadCases();
      },
      openClients() {
        close();
        set({ parties: null, partiesError: null });
        void loadParties();
      },
      close,
      loadCases,
      loadParties,

      async importFromOab(hasRegistration) {
        if (!hasRegistration || get().importState.kind !== 'idle') return;
        const mine = session;
        set({ importState: { kind: 'in-flight' }, importError: null, importResult: null });
        try {
          const result = await deps.api.importCasesFromOab();
          if (mine !== session) return;
          set({ importResult: result });
          void loadCases();
        } catch (error) {
          if (mine !== session) return;
          if (handleSessionExpiry(error, deps.expire)) {
            // The session ends; the button is not left spinning.
          } else if (isRateLimited(error)) {
            startWaiting();
          } else {
            set({ importError: sourceFailureText(error, oabImportErrorText, 'OAB import failed') });
          }
        } finally {
          if (mine === session && get().importState.kind === 'in-flight') set({ importState: { kind: 'idle' } });
        }
      },

      async addByCnj(text) {
        if (get().adding) return false;
        const trimmed = text.trim();
        if (!isValidCnj(trimmed)) {
          set({ additionError: SHARED_TEXTS.invalidCnj });
          return false;
        }
        const mine = session;
        set({ adding: true, additionError: null, additionResult: null });
        try {
          const result = await deps.api.importCaseByCnj(normalizeCnj(trimmed)!);
          if (mine !== session) return false;
          set({ additionResult: result });
          void loadCases();
          return true;
        } catch (error) {
          if (mine !== session || handleSessionExpiry(error, deps.expire)) return false;
          set({ additionError: sourceFailureText(error, processLookupErrorText, 'case addition failed') });
          return false;
        } finally {
          if (mine === session) set({ adding: false });
        }
      },

      async toggleArchive(item) {
        if (get().changingCaseId !== null) return;
        const mine = session;
        set({ changingCaseId: item.id, archiveError: null });
        try {
          const changed = item.archivedAt === null ? await deps.api.archiveCase(item.id) : await deps.api.restoreCase(item.id);
          if (mine !== session) return;
          set({ cases: get().cases?.map((held) => (held.id === changed.id ? changed : held)) ?? null });
        } catch (error) {
          if (mine !== session || handleSessionExpiry(error, deps.expire)) return;
          log('archive or restore failed', error);
          set({ archiveError: CASES_TEXTS.archiveFailed });
        } finally {
          if (mine === session) set({ changingCaseId: null });
        }
      },

      async readDetail(caseId) {
        const held = get().details[caseId];
        if (held !== undefined && held.state !== 'error') return;
        const mine = session;
        set({ details: { ...get().details, [caseId]: { state: 'loading' } } });
        let read: CaseDetailRead;
        try {
          read = { state: 'ready', detail: await deps.api.getCaseDetail(caseId) };
        } catch (error) {
          log('case detail failed to load', error);
          read = { state: 'error' };
        }
        if (mine === session) set({ details: { ...get().details, [caseId]: read } });
      },
    };
  });
}

// The office's procedural deadlines: the list the service computed, the analysis run that fills
// it (started here and followed by one poller) and the lawyer's corrections of single deadlines.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Deadline, DeadlineAnalysis } from '../../shared/api';
import { ApiError } from '../../shared/api/error';
import { handleSessionExpiry } from '../../shared/errors';
import { latestRequest } from './latest-request';
import { createPoller } from './poller';
import type { ServiceOps } from './service-ops';

const DEADLINES_TEXTS = {
  loadFailed: 'Não foi possível carregar os prazos. Verifique a API e a rede.',
  analysisFailed: 'Não foi possível iniciar a análise. Tente de novo.',
  saveFailed: 'Não foi possível salvar a correção. Tente de novo.',
} as const;

const ANALYSIS_POLL_MS = 2500;

interface DeadlinesFields {
  deadlines: Deadline[] | null;
  error: string | null;
  /** The last status of a run started from the view; null until then. */
  analysis: DeadlineAnalysis | null;
  /** The start request is on its way. */
  starting: boolean;
  correctingId: string | null;
  saving: boolean;
}

export interface DeadlinesState extends DeadlinesFields {
  open(): void;
  close(): void;
  loadDeadlines(): Promise<void>;
  analyze(): Promise<void>;
  startCorrection(deadlineId: string): void;
  cancelCorrection(): void;
  /** A number edits the deadline; null discards it. */
  saveCorrection(days: number | null): Promise<void>;
}

export type DeadlinesStore = StoreApi<DeadlinesState>;

export interface DeadlinesStoreDeps {
  api: ServiceOps<'listDeadlines' | 'analyzeDeadlines' | 'analyzeDeadlinesStatus' | 'editDeadline' | 'discardDeadline'>;
  expire(): void;
  pollMs?: number;
  log?(message: string, error: unknown): void;
}

const INITIAL: DeadlinesFields = { deadlines: null, error: null, analysis: null, starting: false, correctingId: null, saving: false };

export function createDeadlinesStore(deps: DeadlinesStoreDeps): DeadlinesStore {
  const log = deps.log ?? ((message, error) => console.error(message, error));
  return createStore<DeadlinesState>()((set, get) => {
    let session = 0;
    const loads = latestRequest();

    const loadDeadlines = async () => {
      const mine = session;
      const isNewest = loads.begin();
      try {
        const deadlines = await deps.api.listDeadlines();
        if (mine !== session || !isNewest()) return;
        set({ deadlines, error: null });
      } catch (error) {
        if (mine !== session || !isNewest() || handleSessionExpiry(error, deps.expire)) return;
        log('deadlines load failed', error);
        set({ error: DEADLINES_TEXTS.loadFailed });
      }
    };

    const poller = createPoller<DeadlineAnalysis>({
      intervalMs: deps.pollMs ?? ANALYSIS_POLL_MS,
      read: () => deps.api.analyzeDeadlinesStatus(),
      onAnswer(analysis) {
        set({ analysis });
        if (analysis.running) return true;
        void loadDeadlines();
        return false;
      },
      // A failed poll is ignored, except an ended session, which ends the polling too.
      onFailure: (error) => !handleSessionExpiry(error, deps.expire),
    });

    const close = () => {
      session += 1;
      poller.stop();
    };

    return {
      ...INITIAL,
      open() {
        close();
        set(INITIAL);
        void loadDeadlines();
      },
      close,
      loadDeadlines,

      async analyze() {
        const { starting, analysis } = get();
        if (starting || analysis?.running) return;
        const mine = session;
        set({ error: null, starting: true });
        try {
          const answer = await deps.api.analyzeDeadlines();
          if (mine !== session) return;
          set({ analysis: answer });
          if (answer.running) poller.start();
          else void loadDeadlines();
        } catch (error) {
          if (mine !== session || handleSessionExpiry(error, deps.expire)) return;
          log('deadline analysis failed to start', error);
          set({ error: DEADLINES_TEXTS.analysisFailed });
        } finally {
          if (mine === session) set({ starting: false });
        }
      },

      startCorrection(deadlineId) {
        if (get().saving) return;
        set({ correctingId: deadlineId });
      },
      cancelCorrection() {
        if (get().saving) return;
        set({ correctingId: null });
      },

      async saveCorrection(days) {
        const deadlineId = get().correctingId;
        if (deadlineId === null || get().saving) return;
        const mine = session;
        set({ saving: true });
        try {
          if (days === null) await deps.api.discardDeadline(deadlineId);
          else await deps.api.editDeadline(deadlineId, days);
          if (mine !== session) return;
          set({ correctingId: null });
          void loadDeadlines();
        } catch (error) {
          if (mine !== session || handleSessionExpiry(error, deps.expire)) return;
          if (error instanceof ApiError && error.status === 400) {
            set({ error: error.message });
          } else {
            log('deadline correction failed', error);
            set({ error: DEADLINES_TEXTS.saveFailed });
          }
        } finally {
          if (mine === session) set({ saving: false });
        }
      },
    };
  });
}

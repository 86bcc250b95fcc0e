// The office's knowledge graph as one view works on it: questions within a scope, the review
// queue with the evidence of the finding being inspected, and the published library.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { ApiError, type Case, type Finding, type KnowledgeOverview, type KnowledgeScope, type Provenance } from '../../shared/api';
import { latestRequest } from './latest-request';
import type { OfficeApi } from './office-services';

export type KnowledgeTab = 'buscar' | 'revisar' | 'biblioteca';

interface ShownAnswer {
  answer: string;
  sources: Array<{ uri: string; title: string | null }>;
}

interface KnowledgeFields {
  tab: KnowledgeTab;
  overview: KnowledgeOverview | null;
  question: string;
  scope: KnowledgeScope;
  cases: Case[];
  caseId: string;
  answer: ShownAnswer | null;
  asking: boolean;
  searchError: string;
  queue: Finding[];
  total: number;
  queueLoading: boolean;
  inspected: Finding | null;
  provenance: Provenance | null;
  reason: string;
  deciding: boolean;
  reviewError: string;
  library: Finding[];
  publishing: boolean;
  publicationMessage: string;
}

interface KnowledgeActions {
  open(): void;
  close(): void;
  chooseTab(tab: KnowledgeTab): void;
  setQuestion(question: string): void;
  setScope(scope: KnowledgeScope): void;
  setCaseId(caseId: string): void;
  ask(): Promise<void>;
  loadQueue(): Promise<void>;
  loadLibrary(): Promise<void>;
  inspect(finding: Finding): Promise<void>;
  closeInspector(): void;
  setReason(reason: string): void;
  decide(decision: 'approve' | 'reject'): Promise<void>;
  publish(): Promise<void>;
}

export type KnowledgeState = KnowledgeFields & KnowledgeActions;
export type KnowledgeStore = StoreApi<KnowledgeState>;

const QUEUE_STATUSES = ['pending_validation', 'validated'];
const LIBRARY_STATUSES = ['approved', 'published'];
const LIMIT = 50;

const SHORT_QUESTION = 'escreva a pergunta com pelo menos três caracteres';
const REFUSAL_NEEDS_REASON = 'a recusa exige o motivo';

/** The view's one text per failure: a 404 means the finding left the queue. */
function knowledgeErrorText(error: unknown): string {
  if (error instanceof ApiError) return error.status === 404 ? 'este item não está mais na sua fila' : error.message;
  return 'não foi possível falar com o serviço';
}

function initialKnowledgeFields(): KnowledgeFields {
  return {
    tab: 'buscar', overview: null, question: '', scope: 'office', cases: [], caseId: '', answer: null, asking: false,
    searchError: '', queue: [], total: 0, queueLoading: false, inspected: null, provenance: null, reason: '',
    deciding: false, reviewError: '', library: [], publishing: false, publicationMessage: '',
  };
}

export function createKnowledgeStore(api: OfficeApi): KnowledgeStore {
  // Each kind of read: only the newest answer lands, and none after the view closed.
  const overviewReads = latestRequest();
  const queueReads = latestRequest();
  const libraryReads = latestRequest();
  const evidenceReads = latestRequest();
  let closed = false;

  return createStore<KnowledgeState>()((set, get) => {
    const readOverview = async () => {
      const isNewest = overviewReads.begin();
      try {
        const overview = await api.knowledgeOverview();
        if (!closed && isNewest()) set({ overview });
      } catch (error) {
        console.warn('knowledge overview failed', error);
        if (!closed && isNewest()) set({ overview: null });
      }
    };

    return {
      ...initialKnowledgeFields(),

      open() {
        closed = false;
        void readOverview();
        void api.listCases().then(
          (cases) => {
            if (closed) return;
            set({ cases });
            if (cases.length > 0 && get().caseId === '') set({ caseId: cases[0]!.id });
          },
          (error: unknown) => console.warn('case list for the knowledge scope failed', error),
        );
      },

      close() {
        closed = true;
        for (const reads of [overviewReads, queueReads, libraryReads, evidenceReads]) reads.begin();
      },

      chooseTab(tab) {
        set({ tab });
        if (tab === 'revisar') void get().loadQueue();
        if (tab === 'biblioteca') void get().loadLibrary();
      },

      setQuestion: (question) => set({ question }),
      setScope: (scope) => set({ scope }),
      setCaseId: (caseId) => set({ caseId }),

      async ask() {
        const { question, scope, caseId, asking } = get();
        if (asking) return;
        const trimmed = question.trim();
        if (trimmed.length < 3) {
          set({ searchError: SHORT_QUESTION });
          return;
        }
        set({ asking: true, searchError: '', answer: null });
        try {
          const result = await api.knowledgeAsk({ question: trimmed, scope, ...(scope === 'case' && caseId !== '' ? { caseId } : {}) });
          if (closed) return;
          set({
            searchError: typeof result.error === 'string' ? result.error : '',
            answer: { answer: result.answer ?? '', sources: result.sources ?? [] },
          });
        } catch (error) {
          if (!closed) set({ searchError: knowledgeErrorText(error) });
        } finally {
          if (!closed) set({ asking: false });
        }
      },

      async loadQueue() {
        const isNewest = queueReads.begin();
        set({ queueLoading: true });
        try {
          const { items, total } = await api.knowledgeFindings({ statuses: QUEUE_STATUSES, limit: LIMIT });
          if (isNewest()) set({ queue: items, total });
        } catch (error) {
          if (isNewest()) set({ reviewError: knowledgeErrorText(error) });
        } finally {
          if (isNewest()) set({ queueLoading: false });
        }
      },

      async loadLibrary() {
        const isNewest = libraryReads.begin();
        try {
          const { items } = await api.knowledgeFindings({ statuses: LIBRARY_STATUSES, limit: LIMIT });
          if (isNewest()) set({ library: items });
        } catch (error) {
          console.warn('knowledge library failed', error);
          if (isNewest()) set({ library: [] });
        }
      },

      async inspect(finding) {
        const isNewest = evidenceReads.begin();
        set({ inspected: finding, provenance: null, reason: '' });
        let provenance: Provenance;
        try {
          provenance = await api.knowledgeProvenance(finding.id);
        } catch (error) {
          console.warn('provenance failed', error);
          provenance = { canonical: null, graph: null };
        }
        // Evidence belongs to the finding it was asked for, and only while that one is still open.
        if (isNewest() && get().inspected?.id === finding.id) set({ provenance });
      },

      closeInspector() {
        evidenceReads.begin();
        set({ inspected: null, provenance: null, reason: '' });
      },

      setReason: (reason) => set({ reason }),

      async decide(decision) {
        const { inspected, reason, deciding } = get();
        if (inspected === null || deciding) return;
        if (decision === 'reject' && reason.trim() === '') {
          set({ reviewError: REFUSAL_NEEDS_REASON });
          return;
        }
        set({ deciding: true, reviewError: '' });
        try {
          if (decision === 'approve') await api.approveKnowledgeFinding(inspected.id);
          else await api.rejectKnowledgeFinding(inspected.id, reason.trim());
          if (closed) return;
          evidenceReads.begin();
          set({ inspected: null, provenance: null, reason: '' });
          await Promise.all([get().loadQueue(), readOverview()]);
        } catch (error) {
          if (!closed) set({ reviewError: knowledgeErrorText(error) });
        } finally {
          if (!closed) set({ deciding: false });
        }
      },

      async publish() {
        if (get().publishing) return;
        set({ publishing: true, publicationMessage: '' });
        try {
          const publication = await api.publishKnowledge();
          if (closed) return;
          set({
            publicationMessage: `Publicação ${publication.id} (${publication.itemCount} itens) — acompanhe o estado na fila do worker.`,
          });
          await Promise.all([get().loadLibrary(), readOverview()]);
        } catch (error) {
          if (!closed) set({ publicationMessage: knowledgeErrorText(error) });
        } finally {
          if (!closed) set({ publishing: false });
        }
      },
    };
  });
}

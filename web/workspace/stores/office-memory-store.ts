// The office memory: the documents the whole office feeds and the memories the service saves by
// itself. Read on opening and polled while a document is still being indexed.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Memory, StoredDocument } from '../../shared/api';
import { handleSessionExpiry } from '../../shared/errors';
import { UploadRefusedError } from '../../shared/upload';
import { latestRequest } from './latest-request';
import type { OfficeServices } from './office-services';
import { createPoller } from './poller';

export const POLL_MS = 3000;
const DOCUMENTS_FAILED = 'Não foi possível carregar a memória do escritório. Verifique a API e a rede.';
const MEMORIES_FAILED = 'Não foi possível carregar as memórias salvas. Verifique a API e a rede.';
const UPLOAD_FAILED = 'Não foi possível enviar o arquivo. Tente novamente.';
const REINDEX_FAILED = 'Não foi possível recolocar o documento na fila de indexação.';
const DOWNLOAD_FAILED = 'Não foi possível abrir o arquivo original.';

interface OfficeMemoryFields {
  documents: StoredDocument[] | null;
  documentsError: string | null;
  memories: Memory[] | null;
  memoriesError: string | null;
  uploadingName: string | null;
  /** The documents a reindex or download is busy with: one action per document at a time. */
  busyIds: string[];
  actionError: string | null;
}

interface OfficeMemoryActions {
  open(): void;
  close(): void;
  read(): Promise<void>;
  clearActionError(): void;
  upload(file: File): Promise<void>;
  reindex(documentId: string): Promise<void>;
  download(documentId: string): Promise<void>;
}

export type OfficeMemoryState = OfficeMemoryFields & OfficeMemoryActions;
type OfficeMemoryStore = StoreApi<OfficeMemoryState>;

const stillIndexing = (documents: StoredDocument[] | null) => documents?.some((document) => document.indexStatus === 'registered') ?? false;

type Reading = { expired: true } | { expired: false; fields: Partial<OfficeMemoryFields> };

export function createOfficeMemoryStore(services: OfficeServices): OfficeMemoryStore {
  const { api, upload, expire } = services;
  const reads = latestRequest();
  let closed = false;

  // One whole reading: the documents, then the memories. A 401 ends it and answers nothing.
  const readBoth = async (): Promise<Reading> => {
    const fields: Partial<OfficeMemoryFields> = {};
    try {
      fields.documents = await api.listOfficeDocuments();
      fields.documentsError = null;
    } catch (error) {
      if (handleSessionExpiry(error, expire)) return { expired: true };
      console.error('office documents failed', error);
      fields.documentsError = DOCUMENTS_FAILED;
    }
    try {
      fields.memories = (await api.listMemories()).memories;
      fields.memoriesError = null;
    } catch (error) {
      if (handleSessionExpiry(error, expire)) return { expired: true };
      console.error('memories failed', error);
      fields.memoriesError = MEMORIES_FAILED;
    }
    return { expired: false, fields };
  };

  return createStore<OfficeMemoryState>()((set, get) => {
    // Polls hold one reading at a time; a read started by hand stops the poll and, when it
    // still finds a document being indexed, starts it again.
    const poller = createPoller<Reading>({
      intervalMs: POLL_MS,
      read: () => {
        reads.begin();
        return readBoth();
      },
      onAnswer: (reading) => {
        if (closed || reading.expired) return false;
        set(reading.fields);
        return stillIndexing(get().documents);
      },
      onFailure: () => false,
    });

    // Runs one action of a document unless that document is already busy; other documents stay free.
    const busyWith = async (documentId: string, failedText: string, logText: string, action: () => Promise<void>) => {
      if (get().busyIds.includes(documentId)) return;
      set((state) => ({ busyIds: [...state.busyIds, documentId], actionError: null }));
      try {
        await action();
      } catch (error) {
        if (handleSessionExpiry(error, expire) || closed) return;
        console.error(logText, error);
        set({ actionError: failedText });
      } finally {
        if (!closed) set((state) => ({ busyIds: state.busyIds.filter((id) => id !== documentId) }));
      }
    };

    const afterReading = () => {
      if (!closed && stillIndexing(get().documents) && !poller.running) poller.start();
    };

    return {
      documents: null,
      documentsError: null,
      memories: null,
      memoriesError: null,
      uploadingName: null,
      busyIds: [],
      actionError: null,

      open() {
        closed = false;
        void get().read();
      },

      close() {
        closed = true;
        reads.begin();
        poller.stop();
      },

      async read() {
        poller.stop();
        const isNewest = reads.begin();
        const reading = await readBoth();
        if (closed || !isNewest() || reading.expired) return;
        set(reading.fields);
        afterReading();
      },

      clearActionError: () => set({ actionError: null }),

      async upload(file) {
        set({ actionError: null, uploadingName: file.name });
        try {
          await upload.uploadOffice({ file });
          if (!closed) await get().read();
        } catch (error) {
          if (handleSessionExpiry(error, expire) || closed) return;
          if (error instanceof UploadRefusedError) {
            set({ actionError: error.message });
            return;
          }
          console.error('office upload failed', error);
          set({ actionError: UPLOAD_FAILED });
        } finally {
          if (!closed) set({ uploadingName: null });
        }
      },

      async reindex(documentId) {
        await busyWith(documentId, REINDEX_FAILED, 'reindex failed', async () => {
          await api.reindexOfficeDocument(documentId);
          if (!closed) await get().read();
        });
      },

      async download(documentId) {
        await busyWith(documentId, DOWNLOAD_FAILED, 'office download failed', async () => {
          const { downloadUrl } = await api.requestOfficeDownloadCredential(documentId);
          await services.openAddress(downloadUrl);
        });
      },
    };
  });
}

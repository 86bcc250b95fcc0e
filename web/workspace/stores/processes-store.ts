// One court process looked up by its CNJ number at the office's provider; the process found
// becomes the session's last consulted process.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { ProcessRecord } from '../../shared/api';
import { ApiError } from '../../shared/api/error';
import { handleSessionExpiry, processLookupErrorText, SHARED_TEXTS } from '../../shared/errors';
import { isValidCnj } from '../../shared/utils';
import type { ServiceOps } from './service-ops';

const SERVICE_UNREACHABLE = 'Não foi possível falar com o serviço. Verifique a API e a rede.';

interface ProcessesFields {
  lookupState: 'idle' | 'in-flight';
  error: string | null;
  result: ProcessRecord | null;
}

export interface ProcessesState extends ProcessesFields {
  /** The view appears: nothing is shown yet. */
  open(): void;
  /** The view goes away: a lookup still on its way is dropped. */
  close(): void;
  lookup(text: string): Promise<void>;
}

export type ProcessesStore = StoreApi<ProcessesState>;

interface ProcessesStoreDeps {
  api: ServiceOps<'lookupProcess'>;
  expire(): void;
  setLastConsultedProcess(process: ProcessRecord): void;
  log?(message: string, error: unknown): void;
}

const INITIAL: ProcessesFields = { lookupState: 'idle', error: null, result: null };

export function createProcessesStore(deps: ProcessesStoreDeps): ProcessesStore {
  const log = deps.log ?? ((message, error) => console.error(message, error));
  return createStore<ProcessesState>()((set, get) => {
    let session = 0;
    return {
      ...INITIAL,
      open() {
        session += 1;
        set(INITIAL);
      },
      close() {
        session += 1;
      },
      async lookup(text) {
        if (get().lookupState === 'in-flight') return;
        if (!isValidCnj(text)) {
          set({ error: SHARED_TEXTS.invalidCnj, result: null });
          return;
        }
        const mine = session;
        set({ lookupState: 'in-flight', error: null });
        try {
          const result = await deps.api.lookupProcess(text.trim());
          if (mine !== session) return;
          set({ result });
          deps.setLastConsultedProcess(result);
        } catch (error) {
          if (mine !== session) return;
          set({ result: null });
          if (handleSessionExpiry(error, deps.expire)) return;
          if (error instanceof ApiError) {
            set({ error: processLookupErrorText(error) });
          } else {
            log('process lookup failed', error);
            set({ error: SERVICE_UNREACHABLE });
          }
        } finally {
          if (mine === session) set({ lookupState: 'idle' });
        }
      },
    };
  });
}

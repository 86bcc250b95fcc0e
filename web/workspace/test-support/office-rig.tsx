// The office views' tests against the service stand-in: the real stores (the records, or the
// office services the knowledge, memory and signature views build theirs from) on the real
// client, beside the page's other stores as test doubles; the session end and the system
// browser are spies.
import type { ReactElement } from 'react';
import { vi, type Mock } from 'vitest';
import type { Profile } from '../../shared/api';
import type { ApiClient } from '../../shared/api/client';
import { clientFor } from '../../shared/api/test-kit';
import { UploadService } from '../../shared/upload';
import { cnjCheckDigits } from '../../shared/utils';
import type { OfficeServices } from '../stores/office-services';
import { createRecordsStores, type RecordsStores } from '../stores/records';
import { makeTestStores, renderWithStores, type TestStoreOptions, type TestStores } from './store-spies';

const EXPIRED_SESSION = { authorizationHeaders: async () => ({ Authorization: 'Bearer expired' }) };

function profileWith(fields: Partial<Profile>): Profile {
  return {
    fullName: 'Ana Lima',
    professionalName: null,
    contactEmail: null,
    avatarUrl: null,
    oabNumber: '123456',
    oabState: 'SP',
    completedAt: '2024-01-01T00:00:00Z',
    dismissedAt: null,
    ...fields,
  };
}

export interface RecordsRig {
  stores: TestStores & { records: RecordsStores };
  records: RecordsStores;
  api: ApiClient;
  log: ReturnType<typeof vi.fn>;
  render(ui: ReactElement): ReturnType<typeof renderWithStores>;
}

export function recordsRig(
  serviceUrl: string,
  options: { profile?: Partial<Profile>; expired?: boolean; analysisPollMs?: number } = {},
): RecordsRig {
  // Failures are logged as they should be, into a spy rather than the test output.
  const log = vi.fn();
  const api = options.expired ? clientFor(serviceUrl, EXPIRED_SESSION) : clientFor(serviceUrl);
  const base = makeTestStores({ profile: { profile: profileWith(options.profile ?? {}) } });
  const auth = base.auth.getState();
  const records = createRecordsStores({
    api,
    expire: () => auth.expire(),
    setLastConsultedProcess: (process) => auth.setLastConsultedProcess(process),
    analysisPollMs: options.analysisPollMs ?? 40,
    log,
  });
  const stores = { ...base, records };
  return { stores, records, api, log, render: (ui) => renderWithStores(ui, stores) };
}

export interface TestOfficeServices extends OfficeServices {
  expire: Mock<() => void>;
  openAddress: Mock<(url: string) => Promise<void>>;
}

export function officeServicesOn(url: string): TestOfficeServices {
  const api = clientFor(url);
  return { api, upload: new UploadService(api), expire: vi.fn<() => void>(), openAddress: vi.fn(async (_url: string) => undefined) };
}

export function renderOfficeView(ui: ReactElement, office: OfficeServices, options: TestStoreOptions = {}) {
  return renderWithStores(ui, { ...makeTestStores(options), office } as TestStores);
}

/** A valid CNJ number (right check digits) from its 18 other digits. */
export function cnjOf(sequence: string, rest: string): string {
  return `${sequence}${String(cnjCheckDigits(`${sequence}00${rest}`)).padStart(2, '0')}${rest}`;
}

/** A process record of the source, with what the tests vary. */
export function sourceProcess(cnj: string, fields: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    cnj,
    court: 'TJSP',
    courtUnit: '2ª Vara Cível',
    state: 'SP',
    lastMovementDate: '2024-05-02',
    movementCount: 4,
    activePoleTitle: 'João Silva',
    passivePoleTitle: 'Banco Alfa',
    parties: [{ name: 'João Silva', document: null, roles: [{ label: 'Autor', pole: 'ATIVO' }], lawyers: [] }],
    movements: [{ date: '2024-05-02', type: 'Despacho', content: 'Cite-se.', sourceName: 'DJe' }],
    ...fields,
  };
}

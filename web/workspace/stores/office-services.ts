// What the knowledge, office-memory and signature views reach outside the page: the service
// operations they use, the office upload, the end of an expired session and the system browser.
// Made once with the page's stores; each view makes its own store from it when it opens, so
// everything it holds is dropped when the view is left.
import type { UploadService } from '../../shared/upload';
import type { PageStores } from './context';
import { usePageStores } from './context';
import type { ServiceOps } from './service-ops';

type OfficeOperation =
  | 'knowledgeOverview'
  | 'listCases'
  | 'knowledgeAsk'
  | 'knowledgeFindings'
  | 'knowledgeProvenance'
  | 'approveKnowledgeFinding'
  | 'rejectKnowledgeFinding'
  | 'publishKnowledge'
  | 'listOfficeDocuments'
  | 'listMemories'
  | 'reindexOfficeDocument'
  | 'requestOfficeDownloadCredential'
  | 'listSignatureRequests'
  | 'listSignatureContacts'
  | 'requestDocumentSignature'
  | 'fetchOfficeDocumentContent';

export type OfficeApi = ServiceOps<OfficeOperation>;

export interface OfficeServices {
  api: OfficeApi;
  upload: Pick<UploadService, 'uploadOffice'>;
  /** Ends the session after a 401 (the auth store's `expire`). */
  expire(): void;
  openAddress(url: string): Promise<void>;
}

export interface OfficeStores {
  office: OfficeServices;
}

export function useOfficeServices(): OfficeServices {
  const stores = usePageStores() as PageStores & Partial<OfficeStores>;
  if (stores.office === undefined) throw new Error('no office services among the page stores');
  return stores.office;
}

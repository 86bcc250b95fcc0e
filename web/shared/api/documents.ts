// Case and office documents (credentials, listings, structure, re-indexing) and
// signature requests. Bodies are snake_case, answers camelCase.
import type { ApiTransport } from './transport';
import { json } from './transport';
import { path } from './path';

export type IndexStatus = 'pending_upload' | 'registered' | 'indexed' | 'index_failed';

export interface StoredDocument {
  id: string;
  filename: string;
  contentType: string | null;
  sizeBytes: number;
  createdAt: string;
  acquiredAt: string | null;
  indexStatus: IndexStatus | string;
  indexedAt: string | null;
  failureCode: string | null;
}

export interface UploadCredential {
  documentId: string;
  uploadUrl: string;
  headers: Record<string, string>;
}

export interface DownloadCredential {
  downloadUrl: string;
}

export interface OutlineNode {
  path: string;
  label: string;
  children: OutlineNode[];
}

export interface DocumentStructure {
  chunks: number;
  pages: { from: number; to: number } | null;
  outline: OutlineNode[];
}

export interface SignatureRequest {
  id: string;
  filename: string;
  caseName: string | null;
  status: 'draft' | 'pending' | 'completed' | 'rejected' | 'cancelled' | string;
  statusDetail: string | null;
  createdAt: string;
  completedAt: string | null;
  recipients: Array<{ name: string; email: string; status: string }>;
}

export interface SignatureContact {
  name: string;
  email: string;
}

export interface SignatureField {
  type: 'SIGNATURE' | 'DATE';
  page: number;
  positionX: number;
  positionY: number;
  width: number;
  height: number;
}

export interface SignatureRecipient {
  name: string;
  email: string;
  /** Left out when no field was placed for that person. */
  fields?: SignatureField[];
}

export type SigningOrder = 'parallel' | 'sequential';

export interface UploadAnnouncement {
  filename: string;
  sizeBytes: number;
  contentType: string | null;
}

function announcement(file: UploadAnnouncement): string {
  return json({ filename: file.filename, size_bytes: file.sizeBytes, content_type: file.contentType });
}

// A recipient without placed fields carries no `fields` key at all.
function recipientsBody(recipients: SignatureRecipient[]): SignatureRecipient[] {
  return recipients.map(({ name, email, fields }) => (fields && fields.length > 0 ? { name, email, fields } : { name, email }));
}

const EMPTY = json({});
const CONTENT_HEAD_MS = 30000;

export const documentsApi = {
  async requestUploadCredential(this: ApiTransport, caseId: string, file: UploadAnnouncement): Promise<UploadCredential> {
    const body = announcement(file);
    return (await this.send(path`/cases/${caseId}/documents/upload-credential`, { method: 'POST', body })).whole<UploadCredential>();
  },
  async confirmDocument(this: ApiTransport, caseId: string, documentId: string): Promise<StoredDocument> {
    const url = path`/cases/${caseId}/documents/${documentId}/confirm`;
    return (await this.send(url, { method: 'POST', body: EMPTY })).field<StoredDocument>('document');
  },
  async listDocuments(this: ApiTransport, caseId: string): Promise<StoredDocument[]> {
    return (await this.send(path`/cases/${caseId}/documents`)).list<StoredDocument>('documents');
  },
  async requestDownloadCredential(this: ApiTransport, caseId: string, documentId: string): Promise<DownloadCredential> {
    const url = path`/cases/${caseId}/documents/${documentId}/download-credential`;
    return (await this.send(url, { method: 'POST', body: EMPTY })).whole<DownloadCredential>();
  },
  async getDocumentStructure(this: ApiTransport, caseId: string, documentId: string): Promise<DocumentStructure> {
    return (await this.send(path`/cases/${caseId}/documents/${documentId}/structure`)).whole<DocumentStructure>();
  },
  async reindexDocument(this: ApiTransport, caseId: string, documentId: string): Promise<StoredDocument> {
    const url = path`/cases/${caseId}/documents/${documentId}/reindex`;
    return (await this.send(url, { method: 'POST', body: EMPTY })).field<StoredDocument>('document');
  },
  async requestOfficeUploadCredential(this: ApiTransport, file: UploadAnnouncement): Promise<UploadCredential> {
    return (await this.send('/documents/upload-credential', { method: 'POST', body: announcement(file) })).whole<UploadCredential>();
  },
  async confirmOfficeDocument(this: ApiTransport, documentId: string): Promise<StoredDocument> {
    return (await this.send(path`/documents/${documentId}/confirm`, { method: 'POST', body: EMPTY })).field<StoredDocument>('document');
  },
  async listOfficeDocuments(this: ApiTransport): Promise<StoredDocument[]> {
    return (await this.send('/documents')).list<StoredDocument>('documents');
  },
  async reindexOfficeDocument(this: ApiTransport, documentId: string): Promise<StoredDocument> {
    return (await this.send(path`/documents/${documentId}/reindex`, { method: 'POST', body: EMPTY })).field<StoredDocument>('document');
  },
  async requestOfficeDownloadCredential(this: ApiTransport, documentId: string): Promise<DownloadCredential> {
    const url = path`/documents/${documentId}/download-credential`;
    return (await this.send(url, { method: 'POST', body: EMPTY })).whole<DownloadCredential>();
  },
  /** The stored bytes, for the signature-field editor; only the head of the answer is timed. */
  async fetchOfficeDocumentContent(this: ApiTransport, documentId: string): Promise<Uint8Array> {
    const url = path`/documents/${documentId}/content`;
    const response = await this.fetchDirect(url, CONTENT_HEAD_MS, 'Falha de rede ao carregar o documento.');
    return new Uint8Array(await response.arrayBuffer());
  },
  async listSignatureRequests(this: ApiTransport): Promise<{ requests: SignatureRequest[] }> {
    return (await this.send('/signature-requests')).whole<{ requests: SignatureRequest[] }>();
  },
  async requestSignature(
    this: ApiTransport,
    caseId: string,
    documentId: string,
    request: { signingOrder: SigningOrder; recipients: SignatureRecipient[] },
  ): Promise<unknown> {
    const body = json({ signing_order: request.signingOrder, recipients: recipientsBody(request.recipients) });
    return this.request(path`/cases/${caseId}/documents/${documentId}/signature-request`, { method: 'POST', body });
  },
  async requestDocumentSignature(
    this: ApiTransport,
    documentId: string,
    request: { signingOrder: SigningOrder; message?: string | null; recipients: SignatureRecipient[] },
  ): Promise<unknown> {
    const body: Record<string, unknown> = { signing_order: request.signingOrder };
    if (request.message) body.message = request.message;
    body.recipients = recipientsBody(request.recipients);
    return this.request(path`/documents/${documentId}/signature-request`, { method: 'POST', body: json(body) });
  },
  async listSignatureContacts(this: ApiTransport): Promise<{ contacts: SignatureContact[] }> {
    return (await this.send('/signature-contacts')).whole<{ contacts: SignatureContact[] }>();
  },
};

export type DocumentsApi = typeof documentsApi;

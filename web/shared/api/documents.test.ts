// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn } from '../../../tests/service/harness.mjs';
import { ApiError } from './error';
import { AWKWARD_ENCODED as ENC, AWKWARD_ID as ID, clientFor, expectWire, type WireCase } from './test-kit';

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

const FILE = { filename: 'Contrato.pdf', sizeBytes: 10, contentType: null };
const ANNOUNCED = { filename: 'Contrato.pdf', size_bytes: 10, content_type: null };
const RECIPIENTS = [
  { name: 'Ana', email: 'ana@example.com', fields: [{ type: 'SIGNATURE' as const, page: 1, positionX: 1, positionY: 2, width: 3, height: 4 }] },
  { name: 'Bia', email: 'bia@example.com', fields: [] },
  { name: 'Caio', email: 'caio@example.com' },
];
const SENT_RECIPIENTS = [RECIPIENTS[0], { name: 'Bia', email: 'bia@example.com' }, { name: 'Caio', email: 'caio@example.com' }];

const WIRE: WireCase[] = [
  { name: 'requestUploadCredential', call: (c) => c.requestUploadCredential(ID, FILE), method: 'POST', url: `/cases/${ENC}/documents/upload-credential`, body: ANNOUNCED },
  { name: 'confirmDocument', call: (c) => c.confirmDocument(ID, ID), method: 'POST', url: `/cases/${ENC}/documents/${ENC}/confirm`, body: {} },
  { name: 'listDocuments', call: (c) => c.listDocuments(ID), method: 'GET', url: `/cases/${ENC}/documents`, body: null },
  { name: 'requestDownloadCredential', call: (c) => c.requestDownloadCredential(ID, ID), method: 'POST', url: `/cases/${ENC}/documents/${ENC}/download-credential`, body: {} },
  { name: 'getDocumentStructure', call: (c) => c.getDocumentStructure(ID, ID), method: 'GET', url: `/cases/${ENC}/documents/${ENC}/structure`, body: null },
  { name: 'reindexDocument', call: (c) => c.reindexDocument(ID, ID), method: 'POST', url: `/cases/${ENC}/documents/${ENC}/reindex`, body: {} },
  { name: 'requestOfficeUploadCredential', call: (c) => c.requestOfficeUploadCredential({ ...FILE, contentType: 'application/pdf' }), method: 'POST', url: '/documents/upload-credential', body: { ...ANNOUNCED, content_type: 'application/pdf' } },
  { name: 'confirmOfficeDocument', call: (c) => c.confirmOfficeDocument(ID), method: 'POST', url: `/documents/${ENC}/confirm`, body: {} },
  { name: 'listOfficeDocuments', call: (c) => c.listOfficeDocuments(), method: 'GET', url: '/documents', body: null },
  { name: 'reindexOfficeDocument', call: (c) => c.reindexOfficeDocument(ID), method: 'POST', url: `/documents/${ENC}/reindex`, body: {} },
  { name: 'requestOfficeDownloadCredential', call: (c) => c.requestOfficeDownloadCredential(ID), method: 'POST', url: `/documents/${ENC}/download-credential`, body: {} },
  { name: 'listSignatureRequests', call: (c) => c.listSignatureRequests(), method: 'GET', url: '/signature-requests', body: null },
  {
    name: 'requestSignature',
    call: (c) => c.requestSignature(ID, ID, { signingOrder: 'sequential', recipients: RECIPIENTS }),
    method: 'POST',
    url: `/cases/${ENC}/documents/${ENC}/signature-request`,
    body: { signing_order: 'sequential', recipients: SENT_RECIPIENTS },
  },
  {
    name: 'requestDocumentSignature with a message',
    call: (c) => c.requestDocumentSignature(ID, { signingOrder: 'parallel', message: 'Assine', recipients: RECIPIENTS.slice(2) }),
    method: 'POST',
    url: `/documents/${ENC}/signature-request`,
    body: { signing_order: 'parallel', message: 'Assine', recipients: SENT_RECIPIENTS.slice(2) },
  },
  {
    name: 'requestDocumentSignature without a message',
    call: (c) => c.requestDocumentSignature(ID, { signingOrder: 'parallel', message: '', recipients: RECIPIENTS.slice(2) }),
    method: 'POST',
    url: `/documents/${ENC}/signature-request`,
    body: { signing_order: 'parallel', recipients: SENT_RECIPIENTS.slice(2) },
  },
  { name: 'listSignatureContacts', call: (c) => c.listSignatureContacts(), method: 'GET', url: '/signature-contacts', body: null },
];

describe('documents and signatures on the wire', () => {
  it.each(WIRE.map((wire) => [wire.name, wire] as const))('%s', (_name, wire) => expectWire(standIn, wire));
});

describe('office document content', () => {
  async function storedOfficeDocument(bytes: Uint8Array<ArrayBuffer>): Promise<string> {
    const client = clientFor(standIn.url);
    const credential = await client.requestOfficeUploadCredential({ filename: 'a.pdf', sizeBytes: bytes.length, contentType: 'application/pdf' });
    const put = await fetch(credential.uploadUrl, { method: 'PUT', headers: credential.headers, body: new Blob([bytes]) });
    expect(put.status).toBe(200);
    expect((await client.confirmOfficeDocument(credential.documentId)).indexStatus).toBe('indexed');
    return credential.documentId;
  }

  it('is fetched with only the sign-in headers and answered as raw bytes', async () => {
    const id = await storedOfficeDocument(new Uint8Array([37, 80, 68, 70, 0, 255]));
    const before = (await standIn.requests()).length;
    const bytes = await clientFor(standIn.url).fetchOfficeDocumentContent(id);
    expect(Array.from(bytes)).toEqual([37, 80, 68, 70, 0, 255]);
    const request = (await standIn.requests())[before]!;
    expect(request.path).toBe(`/documents/${id}/content`);
    // The platform may add its own Accept; the client adds none.
    expect(request.headers.accept).not.toBe('application/json');
    expect(request.headers['content-type']).toBeUndefined();
    expect(request.headers['x-dev-user-id']).toBe('dev-user');
  });

  it.each<[string, Parameters<typeof standIn.fault>[0], number, string, string]>([
    ['no answer', { drop: true }, 0, 'network_error', 'Falha de rede ao carregar o documento.'],
    ['an error answer', { status: 404, code: 'document_not_found', message: 'nope' }, 404, 'document_not_found', 'nope'],
  ])('%s fails as ApiError', async (_case, fault, status, code, message) => {
    await standIn.fault({ path: `/documents/${ENC}/content`, ...fault });
    const failure = await clientFor(standIn.url).fetchOfficeDocumentContent(ID).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status, code, message });
  });
});

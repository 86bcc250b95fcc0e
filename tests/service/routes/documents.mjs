// Case and office documents with pre-signed storage addresses, and signature requests.
import { fail, requireText } from '../http-util.mjs';
import { pdfFixture } from '../pdf-writer.mjs';
import { newId, now, recordActivity } from '../state.mjs';

function caseDocuments(state, caseId) {
  if (!state.caseDocuments.has(caseId)) state.caseDocuments.set(caseId, []);
  return state.caseDocuments.get(caseId);
}

function issue(list, state, body, baseUrl) {
  const filename = requireText(body, 'filename');
  if (!Number.isInteger(body.size_bytes) || body.size_bytes < 0) fail(422, 'validation_error', 'size_bytes is required');
  const contentType = typeof body.content_type === 'string' ? body.content_type : null;
  const document = {
    id: newId('doc'),
    filename,
    contentType,
    sizeBytes: body.size_bytes,
    createdAt: now(),
    acquiredAt: null,
    indexStatus: 'pending_upload',
    indexedAt: null,
    failureCode: null,
  };
  list.push(document);
  const key = newId('obj');
  state.storage.set(key, { documentId: document.id, bytes: null, contentType });
  return {
    documentId: document.id,
    uploadUrl: `${baseUrl}/storage/${key}`,
    headers: contentType ? { 'Content-Type': contentType } : {},
  };
}

function find(list, id) {
  return list.find((item) => item.id === id) ?? fail(404, 'document_not_found', 'document not found');
}

function stored(state, documentId) {
  for (const [key, object] of state.storage) if (object.documentId === documentId) return [key, object];
  return [null, null];
}

function confirm(list, state, id) {
  const document = find(list, id);
  const [, object] = stored(state, id);
  if (!object?.bytes) fail(409, 'upload_missing', 'the file was not uploaded');
  document.acquiredAt = now();
  indexOffice(document, state.officeIndexing);
  recordActivity(state, 'document_registered', { filename: document.filename });
  return { document };
}

// An office document is indexed at once unless a test holds it at "registered" or fails it.
function indexOffice(document, { outcome = 'indexed', failureCode = null } = {}) {
  Object.assign(document, {
    indexStatus: outcome,
    indexedAt: outcome === 'indexed' ? now() : null,
    failureCode: outcome === 'index_failed' ? failureCode : null,
  });
}

/** Control of the office documents: add one with its bytes (or a named PDF fixture), finish its indexing. */
export function officeDocumentControl(method, path, body, state) {
  if (method === 'POST' && path === '') {
    const bytes = body.fixture ? pdfFixture(body.fixture) : Buffer.from(body.contentBase64 ?? '', 'base64');
    const document = {
      id: body.id ?? newId('doc'),
      filename: body.filename ?? 'documento.pdf',
      contentType: body.contentType ?? 'application/pdf',
      sizeBytes: bytes.length,
      createdAt: body.createdAt ?? now(),
      acquiredAt: body.acquiredAt ?? now(),
      indexStatus: 'indexed',
      indexedAt: null,
      failureCode: null,
    };
    indexOffice(document, { outcome: body.indexStatus, failureCode: body.failureCode });
    state.officeDocuments.push(document);
    state.storage.set(newId('obj'), { documentId: document.id, bytes, contentType: document.contentType });
    return { status: 201, body: document };
  }
  const index = /^\/([^/]+)\/index$/.exec(path);
  if (method === 'POST' && index) {
    const document = state.officeDocuments.find((item) => item.id === decodeURIComponent(index[1]));
    if (!document) return { status: 404, body: { message: 'no such office document' } };
    indexOffice(document, body);
    return { status: 200, body: document };
  }
  return null;
}

// A case document is read in the background: registered now, indexed when the chat says so.
function confirmCaseDocument(state, params, identity, chat) {
  const document = find(caseDocuments(state, params.caseId), params.documentId);
  const [, object] = stored(state, document.id);
  if (!object?.bytes) fail(409, 'upload_missing', 'the file was not uploaded');
  Object.assign(document, { indexStatus: 'registered', acquiredAt: now(), indexedAt: null, failureCode: null });
  recordActivity(state, 'document_registered', { filename: document.filename });
  chat.documentConfirmed(identity, params.caseId, document);
  return { document: { ...document } };
}

function downloadCredential(list, state, id, baseUrl) {
  const document = find(list, id);
  recordActivity(state, 'document_download_authorized', { filename: document.filename });
  const [key] = stored(state, id);
  return { downloadUrl: `${baseUrl}/storage/${key}` };
}

function reindex(list, id) {
  const document = find(list, id);
  document.indexStatus = 'registered';
  return { document };
}

function checkRecipients(body) {
  if (!['parallel', 'sequential'].includes(body?.signing_order)) fail(422, 'validation_error', 'signing_order is invalid');
  if (!Array.isArray(body.recipients) || body.recipients.length === 0) fail(422, 'validation_error', 'recipients are required');
}

function addSignatureRequest(state, document, body, caseName) {
  checkRecipients(body);
  const request = {
    id: newId('sig'),
    filename: document.filename,
    caseName,
    status: 'pending',
    statusDetail: null,
    createdAt: now(),
    completedAt: null,
    recipients: body.recipients.map((recipient) => ({ name: recipient.name, email: recipient.email, status: 'pending' })),
  };
  state.signatureRequests.push(request);
  return { request };
}

export const documentRoutes = [
  ['POST', '/cases/:caseId/documents/upload-credential', ({ state, params, body, baseUrl }) =>
    issue(caseDocuments(state, params.caseId), state, body, baseUrl)],
  ['POST', '/cases/:caseId/documents/:documentId/confirm', ({ state, params, identity, chat }) =>
    confirmCaseDocument(state, params, identity, chat)],
  ['GET', '/cases/:caseId/documents', ({ state, params }) => ({ documents: caseDocuments(state, params.caseId) })],
  ['POST', '/cases/:caseId/documents/:documentId/download-credential', ({ state, params, baseUrl }) =>
    downloadCredential(caseDocuments(state, params.caseId), state, params.documentId, baseUrl)],
  ['GET', '/cases/:caseId/documents/:documentId/structure', ({ state, params }) => {
    find(caseDocuments(state, params.caseId), params.documentId);
    return { chunks: 3, pages: { from: 1, to: 2 }, outline: [{ path: '1', label: 'Dos fatos', children: [] }] };
  }],
  ['POST', '/cases/:caseId/documents/:documentId/reindex', ({ state, params }) =>
    reindex(caseDocuments(state, params.caseId), params.documentId)],
  ['POST', '/cases/:caseId/documents/:documentId/signature-request', ({ state, params, body }) =>
    addSignatureRequest(state, find(caseDocuments(state, params.caseId), params.documentId), body, 'Caso piloto')],
  ['POST', '/documents/upload-credential', ({ state, body, baseUrl }) => issue(state.officeDocuments, state, body, baseUrl)],
  ['POST', '/documents/:documentId/confirm', ({ state, params }) => confirm(state.officeDocuments, state, params.documentId)],
  ['GET', '/documents', ({ state }) => ({ documents: state.officeDocuments })],
  ['POST', '/documents/:documentId/reindex', ({ state, params }) => reindex(state.officeDocuments, params.documentId)],
  ['POST', '/documents/:documentId/download-credential', ({ state, params, baseUrl }) =>
    downloadCredential(state.officeDocuments, state, params.documentId, baseUrl)],
  ['GET', '/documents/:documentId/content', ({ state, params }) => {
    find(state.officeDocuments, params.documentId);
    const [, object] = stored(state, params.documentId);
    if (!object?.bytes) fail(404, 'document_not_found', 'no content');
    return { raw: object.bytes, contentType: object.contentType ?? 'application/octet-stream' };
  }],
  // Signature requests on office documents, and the contacts: ./signatures.mjs.
];

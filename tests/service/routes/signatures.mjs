// Signature requests on office documents and the people who signed before. The request body is
// checked key by key, in order, so a client that sends an empty message or an empty field list
// is refused; control hooks sign, complete or fail a request as the signing provider would.
import { fail } from '../http-util.mjs';
import { newId, now } from '../state.mjs';

const FIELD_KEYS = ['type', 'page', 'positionX', 'positionY', 'width', 'height'];

function keysExactly(value, expected, what) {
  const keys = value !== null && typeof value === 'object' && !Array.isArray(value) ? Object.keys(value) : null;
  if (keys === null || keys.join(',') !== expected.join(',')) {
    fail(422, 'validation_error', `${what} must have exactly the keys ${expected.join(', ')} in this order (got ${keys?.join(', ') ?? typeof value})`);
  }
}

const finite = (value) => typeof value === 'number' && Number.isFinite(value);

function checkField(field, where) {
  keysExactly(field, FIELD_KEYS, where);
  if (!['SIGNATURE', 'DATE'].includes(field.type)) fail(422, 'validation_error', `${where}.type is invalid`);
  if (!Number.isInteger(field.page) || field.page < 1) fail(422, 'validation_error', `${where}.page must be a page number`);
  for (const key of FIELD_KEYS.slice(2)) {
    if (!finite(field[key]) || field[key] < 0 || field[key] > 100) fail(422, 'validation_error', `${where}.${key} must be a percentage`);
  }
  if (field.positionX + field.width > 100.0001 || field.positionY + field.height > 100.0001) fail(422, 'validation_error', `${where} leaves the page`);
}

function checkRecipient(recipient, index) {
  const where = `recipients[${index}]`;
  const withFields = recipient !== null && typeof recipient === 'object' && 'fields' in recipient;
  keysExactly(recipient, withFields ? ['name', 'email', 'fields'] : ['name', 'email'], where);
  if (typeof recipient.name !== 'string' || recipient.name.trim() === '' || recipient.name !== recipient.name.trim()) {
    fail(422, 'validation_error', `${where}.name must be a trimmed name`);
  }
  if (typeof recipient.email !== 'string' || !/^[^\s@]+@[^\s@]+$/.test(recipient.email)) fail(422, 'validation_error', `${where}.email is invalid`);
  if (withFields) {
    if (!Array.isArray(recipient.fields) || recipient.fields.length === 0) fail(422, 'validation_error', `${where}.fields, when sent, must not be empty`);
    recipient.fields.forEach((field, fieldIndex) => checkField(field, `${where}.fields[${fieldIndex}]`));
  }
}

export function checkSignatureBody(body) {
  const withMessage = body !== null && typeof body === 'object' && 'message' in body;
  keysExactly(body, withMessage ? ['signing_order', 'message', 'recipients'] : ['signing_order', 'recipients'], 'the body');
  if (!['parallel', 'sequential'].includes(body.signing_order)) fail(422, 'validation_error', 'signing_order is invalid');
  if (withMessage && (typeof body.message !== 'string' || body.message.trim() === '' || body.message !== body.message.trim() || body.message.length > 2000)) {
    fail(422, 'validation_error', 'message, when sent, must be trimmed text of at most 2000 characters');
  }
  if (!Array.isArray(body.recipients) || body.recipients.length === 0) fail(422, 'validation_error', 'recipients are required');
  body.recipients.forEach(checkRecipient);
}

function findRequest(state, id) {
  return state.signatureRequests.find((item) => item.id === id) ?? null;
}

function finishIfSigned(request) {
  if (request.recipients.every((recipient) => recipient.status === 'signed')) {
    request.status = 'completed';
    request.completedAt = now();
  }
}

/** The provider's side, reached through the control endpoints: answers {status, body}. */
export function signatureControl(method, path, body, state) {
  const match = /^\/requests\/([^/]+)\/(sign|complete|fail)$/.exec(path);
  if (method !== 'POST' || !match) return null;
  const request = findRequest(state, decodeURIComponent(match[1]));
  if (!request) return { status: 404, body: { message: 'no such signature request' } };
  if (match[2] === 'sign') {
    const recipient = request.recipients.find((item) => item.email.toLowerCase() === String(body?.email ?? '').toLowerCase());
    if (!recipient) return { status: 404, body: { message: 'no such recipient' } };
    recipient.status = 'signed';
    finishIfSigned(request);
  } else if (match[2] === 'complete') {
    for (const recipient of request.recipients) recipient.status = 'signed';
    finishIfSigned(request);
  } else {
    Object.assign(request, { status: 'draft', statusDetail: typeof body?.detail === 'string' ? body.detail : '' });
  }
  return { status: 200, body: request };
}

export const signatureRoutes = [
  ['GET', '/signature-requests', ({ state }) => ({ requests: state.signatureRequests })],
  ['GET', '/signature-contacts', ({ state }) => ({ contacts: state.signatureContacts })],
  ['POST', '/documents/:documentId/signature-request', ({ state, params, body }) => {
    const document = state.officeDocuments.find((item) => item.id === params.documentId) ?? fail(404, 'document_not_found', 'document not found');
    checkSignatureBody(body);
    const request = {
      id: newId('sig'),
      filename: document.filename,
      caseName: null,
      status: 'pending',
      statusDetail: null,
      createdAt: now(),
      completedAt: null,
      recipients: body.recipients.map((recipient) => ({ name: recipient.name, email: recipient.email, status: 'pending' })),
    };
    // The newest request first, as the service lists them.
    state.signatureRequests.unshift(request);
    return { request };
  }],
];

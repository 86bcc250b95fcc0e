// Agent settings, profiles, certificates, court catalogues and case files (Portuguese snake_case records).
import { fail, isValidCnj, reply, requireText } from '../http-util.mjs';
import { newId, now } from '../state.mjs';

const PROFILE_KEYS = {
  full_name: 'fullName',
  professional_name: 'professionalName',
  contact_email: 'contactEmail',
  oab_number: 'oabNumber',
  oab_state: 'oabState',
};

const OFFICE_KEYS = {
  razao_social: 'razaoSocial',
  cnpj: 'cnpj',
  website: 'website',
  contact_emails: 'contactEmails',
  phone: 'phone',
  endereco: 'endereco',
  cep: 'cep',
  instagram: 'instagram',
  linkedin: 'linkedin',
  descricao: 'descricao',
  unidade: 'unidade',
};

const emptyProfile = () => ({
  fullName: null, professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: null, dismissedAt: null,
});

const emptyOffice = () => ({ ...Object.fromEntries(Object.values(OFFICE_KEYS).map((key) => [key, null])), contactEmails: [], logoUrl: null });

function imageCredential(body, baseUrl, state) {
  if (!['image/png', 'image/jpeg'].includes(body?.content_type)) fail(422, 'validation_error', 'content_type must be png or jpeg');
  if (!Number.isInteger(body.size_bytes) || body.size_bytes > 5242880) fail(422, 'validation_error', 'size_bytes is invalid');
  const key = newId('img');
  state.storage.set(key, { documentId: key, bytes: null, contentType: body.content_type });
  return { uploadUrl: `${baseUrl}/storage/${key}`, method: 'PUT', headers: { 'Content-Type': body.content_type } };
}

function findCertificate(state, id) {
  return state.certificates.find((item) => item.id === id) ?? fail(404, 'certificate_not_found', 'certificate not found');
}

const pause = (ms) => (Number.isFinite(ms) && ms > 0 ? new Promise((resolve) => setTimeout(resolve, ms)) : null);

// `autosScript` lists the statuses a request goes through: the request answers the first and
// every status check moves one step on, staying on the last.
function nextAutosStatus(autos) {
  const step = autos.script[Math.min(autos.step, autos.script.length - 1)];
  autos.step += 1;
  return { status: step.status, mensagem: step.mensagem ?? null };
}

function autosFor(state, cnj) {
  if (!isValidCnj(cnj)) fail(422, 'invalid_cnj', 'invalid CNJ number');
  return state.autos.get(cnj) ?? fail(404, 'autos_not_requested', 'no request for this process');
}

export const settingsRoutes = [
  ['GET', '/settings', ({ state }) => ({ settings: state.settings })],
  ['PUT', '/settings', ({ state, body, identity }) => {
    if (!Number.isInteger(body?.top_k) || body.top_k < 1) fail(422, 'validation_error', 'top_k is invalid');
    const { qa_model, top_k, jurisdiction, timeout_ms } = body;
    Object.assign(state.settings, { qa_model, top_k, jurisdiction, timeout_ms, updated_by: identity, updated_at: now() });
    return { settings: state.settings };
  }],
  ['GET', '/settings/agent', ({ query }) => ({
    models: ['modelo-padrao', 'modelo-rapido'],
    legalMcp: { configured: true, reachable: query.get('refresh') === '1', urlHost: 'legal.example' },
    escavador: { configured: false },
  })],
  ['GET', '/profile', ({ state }) => ({ profile: state.profile })],
  ['PUT', '/profile', ({ state, body }) => {
    const profile = state.profile ?? emptyProfile();
    for (const [key, field] of Object.entries(PROFILE_KEYS)) if (key in body) profile[field] = body[key];
    if (body.completed === true) profile.completedAt = now();
    if (body.dismissed === true) profile.dismissedAt = now();
    state.profile = profile;
    return { profile };
  }],
  ['POST', '/profile/avatar/credential', ({ state, body, baseUrl }) => imageCredential(body, baseUrl, state)],
  ['POST', '/profile/avatar/confirm', ({ state, baseUrl }) => {
    state.profile = { ...(state.profile ?? emptyProfile()), avatarUrl: `${baseUrl}/storage/avatar` };
    return { profile: state.profile };
  }],
  ['GET', '/office-profile', ({ state }) => ({ profile: state.officeProfile })],
  ['PUT', '/office-profile', ({ state, body }) => {
    const profile = state.officeProfile ?? emptyOffice();
    for (const [key, field] of Object.entries(OFFICE_KEYS)) if (key in body) profile[field] = body[key];
    state.officeProfile = profile;
    return { profile };
  }],
  ['POST', '/office-profile/logo/credential', ({ state, body, baseUrl }) => imageCredential(body, baseUrl, state)],
  ['POST', '/office-profile/logo/confirm', ({ state, baseUrl }) => {
    state.officeProfile = { ...(state.officeProfile ?? emptyOffice()), logoUrl: `${baseUrl}/storage/logo` };
    return { profile: state.officeProfile };
  }],
  ['POST', '/certificates', ({ state, form }) => {
    const file = form?.get('certificado');
    const password = form?.get('senha');
    if (!file || typeof password !== 'string' || password === '') fail(400, 'validation_error', 'certificado and senha are required');
    if (file.size > 2 * 1024 * 1024) fail(413, 'payload_too_large', 'file too large');
    // The provider refuses a wrong password the way it does in production.
    if (password === state.refusedCertificatePassword) fail(422, 'validation_error', 'the Escavador API refused the certificate: invalid password');
    const certificate = {
      id: newId('cert'), nome: 'ANA LIMA', cpf: '***.456.789-**', expira_em: '2027-01-01T00:00:00.000Z',
      criado_em: now(), atualizado_em: null, ...state.nextCertificate, autenticacoes: [],
    };
    state.certificates.push(certificate);
    return reply(201, certificate);
  }],
  ['GET', '/certificates', ({ state }) => ({ items: state.certificates.map((item) => ({ ...item, autenticacoes: [] })) })],
  ['GET', '/certificates/catalogs/tribunais', ({ state }) => ({ items: state.tribunais })],
  ['GET', '/certificates/catalogs/sistemas', async ({ state, query }) => {
    // `sistemasDelays` {court code: ms} holds back one court's answer, to overtake it with another court's.
    await pause(state.sistemasDelays?.[query.get('tribunal') ?? '']);
    const flag = (name) => (query.has(name) ? query.get(name) === 'true' : undefined);
    const items = state.sistemas.filter((item) =>
      (!query.has('tribunal') || item.tribunal === query.get('tribunal')) &&
      (flag('utiliza_2fa') === undefined || item.utiliza_2fa === flag('utiliza_2fa')) &&
      (flag('utiliza_certificado_digital') === undefined || item.utiliza_certificado_digital === flag('utiliza_certificado_digital')));
    return { items: items.map(({ sistema_nome }) => ({ sistema_nome })) };
  }],
  ['GET', '/certificates/:id', ({ state, params }) => findCertificate(state, params.id)],
  ['DELETE', '/certificates/:id', ({ state, params }) => {
    findCertificate(state, params.id);
    state.certificates = state.certificates.filter((item) => item.id !== params.id);
    return reply(204);
  }],
  ['POST', '/certificates/:id/authentications', ({ state, params, body }) => {
    const certificate = findCertificate(state, params.id);
    const tribunal = requireText(body, 'tribunal');
    if (!Array.isArray(body.sistemas) || body.sistemas.length === 0) fail(422, 'validation_error', 'sistemas are required');
    for (const sistema of body.sistemas) {
      certificate.autenticacoes.push({ id: newId('auth'), tribunal, sistema, criado_em: now(), atualizado_em: null });
    }
    return { items: certificate.autenticacoes };
  }],
  ['DELETE', '/certificates/:id/authentications/:authenticationId', ({ state, params }) => {
    const certificate = findCertificate(state, params.id);
    certificate.autenticacoes = certificate.autenticacoes.filter((item) => item.id !== params.authenticationId);
    return reply(204);
  }],
  ['POST', '/certificates/autos/:cnj/solicitar', ({ state, params }) => {
    if (!isValidCnj(params.cnj)) fail(422, 'invalid_cnj', 'invalid CNJ number');
    if (state.certificates.length === 0) fail(422, 'validation_error', 'no certificate registered');
    const documents = state.autosDocumentsByCnj?.[params.cnj] ?? [{ id: 'autos-doc-1', nome: 'Petição inicial.pdf' }];
    const script = Array.isArray(state.autosScript) && state.autosScript.length > 0 ? state.autosScript : [{ status: 'SUCESSO' }];
    const autos = { script, step: 0, documents };
    state.autos.set(params.cnj, autos);
    return nextAutosStatus(autos);
  }],
  ['GET', '/certificates/autos/:cnj/status', ({ state, params }) => nextAutosStatus(autosFor(state, params.cnj))],
  ['GET', '/certificates/autos/:cnj/documentos', async ({ state, params }) => {
    const autos = autosFor(state, params.cnj);
    // `autosDocumentDelays` {CNJ as requested: ms} holds back one process's list.
    await pause(state.autosDocumentDelays?.[params.cnj]);
    return { items: autos.documents };
  }],
  ['GET', '/certificates/autos/:cnj/documentos/:documentId', ({ state, params }) => {
    const document = autosFor(state, params.cnj).documents.find((item) => item.id === params.documentId);
    if (!document) fail(404, 'certificate_not_found', 'document not found');
    return { raw: Buffer.from(`%PDF-1.4 ${document.nome}`), contentType: 'application/pdf' };
  }],
];

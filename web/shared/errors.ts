// One Portuguese sentence per kind of failed service operation, and the rule that
// turns an expired sign-in into the end of the session instead of an error.
import { ApiError } from './api/error';
import { NOT_AUTHENTICATED } from './session-codes';

export const SHARED_TEXTS = {
  busyProvider: 'Muitas operações em sequência. Aguarde um momento e tente de novo.',
  certificateNotFound: 'Certificado não encontrado — a lista será atualizada.',
  noCredits: 'Sem saldo de créditos na API do Escavador. Recarregue os créditos e tente de novo.',
  secondFactorHint: 'Se o tribunal exigir autenticação 2FA, configure a autenticação no certificado acima.',
  invalidOab: 'OAB inválida. Informe o número e a UF — por exemplo, 123456/SP.',
  invalidCnj: 'Número CNJ inválido. Confira os 20 dígitos do processo.',
} as const;

const ESCAVADOR_PREFIX = 'the Escavador API';

/** True after calling expire when the failure means the sign-in is gone (401 or no signed-in user). */
export function handleSessionExpiry(error: unknown, expire: () => void): boolean {
  const expired =
    (error instanceof ApiError && error.isUnauthenticated) ||
    (error instanceof Error && error.message === NOT_AUTHENTICATED);
  if (expired) expire();
  return expired;
}

type ErrorFacts = Pick<ApiError, 'status' | 'code' | 'message'>;

// A row holds when its status or its code matches (either is enough).
type Row = { status?: number; code?: string; when?: (error: ErrorFacts) => boolean; text: (error: ErrorFacts) => string };

function translate(rows: Row[], fallback: string, error: ErrorFacts): string {
  for (const row of rows) {
    const named = row.status !== undefined || row.code !== undefined;
    const matched = named ? row.status === error.status || row.code === error.code : true;
    if (matched && (row.when?.(error) ?? true)) return row.text(error);
  }
  return fallback;
}

const fixed = (text: string) => () => text;
const badRequestWithMessage: Row = {
  when: (e) => e.status === 400 && e.message.trim() !== '',
  text: (e) => e.message,
};
const isEscavador = (e: ErrorFacts) => e.message.startsWith(ESCAVADOR_PREFIX);
const validation = (e: ErrorFacts) => e.status === 422 && e.code === 'validation_error';
const busy = (status: number, code: string): Row => ({ status, code, text: fixed(SHARED_TEXTS.busyProvider) });

const PROCESS_LOOKUP: Row[] = [
  { status: 422, code: 'invalid_cnj', text: fixed(SHARED_TEXTS.invalidCnj) },
  { status: 404, code: 'process_not_found', text: fixed('Processo não encontrado na fonte de dados.') },
  { status: 429, code: 'provider_rate_limited', text: fixed('Muitas consultas em sequência. Aguarde um momento e tente de novo.') },
  { status: 502, code: 'provider_unavailable', text: fixed('A fonte de processos está indisponível agora. Tente novamente mais tarde.') },
];

const CERTIFICATE_SERVICE_DOWN = 'O serviço de certificados está indisponível agora. Tente novamente mais tarde.';

const CERTIFICATE: Row[] = [
  busy(429, 'provider_rate_limited'),
  { status: 502, code: 'provider_unavailable', text: fixed(CERTIFICATE_SERVICE_DOWN) },
  { code: 'certificate_not_found', text: fixed(SHARED_TEXTS.certificateNotFound) },
  { status: 413, text: fixed('O arquivo do certificado é grande demais (máximo 2 MB).') },
  {
    when: validation,
    text: (e) => (isEscavador(e) ? 'O Escavador recusou o certificado. Confira o arquivo e a senha e tente de novo.' : e.message),
  },
  badRequestWithMessage,
];

const CASE_RECORDS: Row[] = [
  { status: 402, code: 'insufficient_credits', text: fixed(SHARED_TEXTS.noCredits) },
  busy(429, 'provider_rate_limited'),
  { status: 502, code: 'provider_unavailable', text: fixed(CERTIFICATE_SERVICE_DOWN) },
  { code: 'certificate_not_found', text: fixed('Documento não encontrado no autos — a lista será atualizada.') },
  { code: 'invalid_cnj', text: fixed(SHARED_TEXTS.invalidCnj) },
  {
    when: validation,
    text: (e) =>
      `${isEscavador(e) ? 'O Escavador recusou a solicitação de autos. Tente novamente.' : e.message} ${SHARED_TEXTS.secondFactorHint}`,
  },
  badRequestWithMessage,
];

const OFFICE_EMAIL: Row[] = [
  { status: 404, code: 'email_not_connected', text: fixed('Nenhuma conta de e-mail conectada — conecte uma antes de continuar.') },
  { status: 502, code: 'provider_unavailable', text: fixed('O e-mail do escritório está indisponível agora. Tente novamente mais tarde.') },
  busy(429, 'provider_rate_limited'),
  badRequestWithMessage,
];

const OFFICE_CALENDAR: Row[] = [
  {
    status: 404,
    code: 'calendar_not_connected',
    text: fixed('Nenhuma agenda conectada — conecte a agenda do escritório antes de continuar.'),
  },
  {
    status: 409,
    code: 'calendar_auth_expired',
    text: fixed('A conexão com a agenda expirou. Reconecte a conta em Configurações › Calendário do escritório.'),
  },
  {
    status: 502,
    code: 'provider_unavailable',
    text: fixed('O calendário do escritório está indisponível agora. Tente novamente mais tarde.'),
  },
  busy(429, 'provider_rate_limited'),
  badRequestWithMessage,
];

const OAB_IMPORT: Row[] = [
  badRequestWithMessage,
  {
    status: 404,
    code: 'http_404',
    text: fixed('A API em uso ainda não tem a importação de casos — ela chega com a próxima implantação da API.'),
  },
  { status: 422, code: 'invalid_subject_query', text: fixed(SHARED_TEXTS.invalidOab) },
  {
    status: 429,
    code: 'provider_rate_limited',
    text: fixed('O limite de consultas do provedor foi atingido. Aguarde a contagem e tente de novo.'),
  },
  { status: 502, code: 'provider_unavailable', text: fixed('A fonte de processos está indisponível agora. Tente novamente mais tarde.') },
];

export const processLookupErrorText = (error: ErrorFacts): string =>
  translate(PROCESS_LOOKUP, 'Não foi possível consultar o processo. Verifique a API e a rede.', error);
export const certificateErrorText = (error: ErrorFacts): string =>
  translate(CERTIFICATE, 'Não foi possível concluir a operação no certificado.', error);
export const caseRecordsErrorText = (error: ErrorFacts): string =>
  translate(CASE_RECORDS, 'Não foi possível concluir a operação no autos.', error);
export const officeEmailErrorText = (error: ErrorFacts): string =>
  translate(OFFICE_EMAIL, 'Não foi possível concluir a operação no e-mail do escritório.', error);
export const officeCalendarErrorText = (error: ErrorFacts): string =>
  translate(OFFICE_CALENDAR, 'Não foi possível concluir a operação no calendário do escritório.', error);
export const oabImportErrorText = (error: ErrorFacts): string =>
  translate(OAB_IMPORT, 'Não foi possível importar os processos. Verifique a API e a rede.', error);

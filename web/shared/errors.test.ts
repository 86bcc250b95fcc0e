import { describe, expect, it, vi } from 'vitest';
import { ApiError } from './api/error';
import {
  caseRecordsErrorText,
  certificateErrorText,
  handleSessionExpiry,
  oabImportErrorText,
  officeCalendarErrorText,
  officeEmailErrorText,
  processLookupErrorText,
  SHARED_TEXTS,
} from './errors';

const e = (status: number, code = `http_${status}`, message = `HTTP ${status}`) => new ApiError(status, code, message);
const ESCAVADOR = 'the Escavador API refused the file';

describe('handleSessionExpiry', () => {
  it.each<[string, unknown, boolean]>([
    ['a 401 ApiError', e(401, 'unauthenticated'), true],
    ['no signed-in user', new Error('not_authenticated'), true],
    ['a 403 ApiError', e(403), false],
    ['an ApiError whose message is not_authenticated but status 500', e(500, 'x', 'not_authenticated'), true],
    ['a network failure', new TypeError('fetch failed'), false],
    ['a plain text', 'not_authenticated', false],
  ])('%s → %s', (_case, failure, expired) => {
    const expire = vi.fn();
    expect(handleSessionExpiry(failure, expire)).toBe(expired);
    expect(expire).toHaveBeenCalledTimes(expired ? 1 : 0);
  });
});

type Table = Array<[string, ApiError, string]>;

const PROCESS: Table = [
  ['422', e(422), SHARED_TEXTS.invalidCnj],
  ['invalid_cnj with 400', e(400, 'invalid_cnj'), SHARED_TEXTS.invalidCnj],
  ['404 without a code', e(404), 'Processo não encontrado na fonte de dados.'],
  ['process_not_found', e(500, 'process_not_found'), 'Processo não encontrado na fonte de dados.'],
  ['429', e(429), 'Muitas consultas em sequência. Aguarde um momento e tente de novo.'],
  ['provider_unavailable', e(503, 'provider_unavailable'), 'A fonte de processos está indisponível agora. Tente novamente mais tarde.'],
  ['500 internal', e(500, 'internal'), 'Não foi possível consultar o processo. Verifique a API e a rede.'],
];

const CERTIFICATE: Table = [
  ['429', e(429), SHARED_TEXTS.busyProvider],
  ['502', e(502), 'O serviço de certificados está indisponível agora. Tente novamente mais tarde.'],
  ['certificate_not_found', e(404, 'certificate_not_found'), SHARED_TEXTS.certificateNotFound],
  ['413', e(413), 'O arquivo do certificado é grande demais (máximo 2 MB).'],
  ['422 validation from Escavador', e(422, 'validation_error', ESCAVADOR), 'O Escavador recusou o certificado. Confira o arquivo e a senha e tente de novo.'],
  ['422 validation with another message', e(422, 'validation_error', 'senha incorreta'), 'senha incorreta'],
  ['422 without validation_error', e(422, 'other', 'x'), 'Não foi possível concluir a operação no certificado.'],
  ['400 with a message', e(400, 'bad', 'Arquivo inválido.'), 'Arquivo inválido.'],
  ['400 with spaces only', e(400, 'bad', '   '), 'Não foi possível concluir a operação no certificado.'],
  ['500 internal', e(500, 'internal'), 'Não foi possível concluir a operação no certificado.'],
];

const CASE_RECORDS: Table = [
  ['402', e(402), SHARED_TEXTS.noCredits],
  ['insufficient_credits', e(400, 'insufficient_credits', 'x'), SHARED_TEXTS.noCredits],
  ['429', e(429), SHARED_TEXTS.busyProvider],
  ['502', e(502), 'O serviço de certificados está indisponível agora. Tente novamente mais tarde.'],
  ['certificate_not_found', e(404, 'certificate_not_found'), 'Documento não encontrado no autos — a lista será atualizada.'],
  ['invalid_cnj', e(400, 'invalid_cnj', 'bad cnj'), SHARED_TEXTS.invalidCnj],
  ['422 validation from Escavador', e(422, 'validation_error', ESCAVADOR), `O Escavador recusou a solicitação de autos. Tente novamente. ${SHARED_TEXTS.secondFactorHint}`],
  ['422 validation with another message', e(422, 'validation_error', 'sem certificado'), `sem certificado ${SHARED_TEXTS.secondFactorHint}`],
  ['400 with a message', e(400, 'bad', 'Processo sigiloso.'), 'Processo sigiloso.'],
  ['500 internal', e(500, 'internal'), 'Não foi possível concluir a operação no autos.'],
];

const EMAIL: Table = [
  ['404', e(404), 'Nenhuma conta de e-mail conectada — conecte uma antes de continuar.'],
  ['email_not_connected', e(409, 'email_not_connected'), 'Nenhuma conta de e-mail conectada — conecte uma antes de continuar.'],
  ['502', e(502), 'O e-mail do escritório está indisponível agora. Tente novamente mais tarde.'],
  ['provider_rate_limited', e(503, 'provider_rate_limited'), SHARED_TEXTS.busyProvider],
  ['400 with a message', e(400, 'bad', 'Senha IMAP recusada.'), 'Senha IMAP recusada.'],
  ['500 internal', e(500, 'internal'), 'Não foi possível concluir a operação no e-mail do escritório.'],
];

const CALENDAR: Table = [
  ['404', e(404), 'Nenhuma agenda conectada — conecte a agenda do escritório antes de continuar.'],
  ['409', e(409), 'A conexão com a agenda expirou. Reconecte a conta em Configurações › Calendário do escritório.'],
  ['calendar_auth_expired', e(401, 'calendar_auth_expired'), 'A conexão com a agenda expirou. Reconecte a conta em Configurações › Calendário do escritório.'],
  ['502', e(502), 'O calendário do escritório está indisponível agora. Tente novamente mais tarde.'],
  ['429', e(429), SHARED_TEXTS.busyProvider],
  ['400 with a message', e(400, 'bad', 'Período inválido.'), 'Período inválido.'],
  ['500 internal', e(500, 'internal'), 'Não foi possível concluir a operação no calendário do escritório.'],
];

const OAB: Table = [
  ['400 with a message, before every other row', e(400, 'invalid_subject_query', 'OAB sem processos.'), 'OAB sem processos.'],
  ['400 with spaces only falls through', e(400, 'invalid_subject_query', '  '), SHARED_TEXTS.invalidOab],
  ['404 without a code', e(404), 'A API em uso ainda não tem a importação de casos — ela chega com a próxima implantação da API.'],
  ['422 whatever its code', e(422, 'validation_error', 'x'), SHARED_TEXTS.invalidOab],
  ['429', e(429), 'O limite de consultas do provedor foi atingido. Aguarde a contagem e tente de novo.'],
  ['provider_unavailable', e(500, 'provider_unavailable'), 'A fonte de processos está indisponível agora. Tente novamente mais tarde.'],
  ['500 internal', e(500, 'internal'), 'Não foi possível importar os processos. Verifique a API e a rede.'],
];

describe.each<[string, (error: ApiError) => string, Table]>([
  ['processLookupErrorText', processLookupErrorText, PROCESS],
  ['certificateErrorText', certificateErrorText, CERTIFICATE],
  ['caseRecordsErrorText', caseRecordsErrorText, CASE_RECORDS],
  ['officeEmailErrorText', officeEmailErrorText, EMAIL],
  ['officeCalendarErrorText', officeCalendarErrorText, CALENDAR],
  ['oabImportErrorText', oabImportErrorText, OAB],
])('%s', (_name, translate, table) => {
  it.each(table)('%s', (_case, error, text) => {
    expect(translate(error)).toBe(text);
  });
});

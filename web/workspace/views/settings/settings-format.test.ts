const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, describe, expect, it } from 'vitest';
import { isOpenableAddress } from '../../stores/settings-port';
import { mailFormProblem } from './OfficeEmailPanel';
import {
  autosFileName,
  autosStatusView,
  certificateSummary,
  certificateValidity,
  expiryOf,
  formatCep,
  formatCnpj,
  initialsOf,
  isMailAddress,
  normalizedTwoFactorKey,
  officeFormFrom,
  officeWrite,
  parsePort,
  withStored,
} from './settings-format';

afterAll(() => {
  process.env.TZ = previousZone;
});

// 10 March 2025, 15:00 in São Paulo.
const NOW = new Date(2025, 2, 10, 15, 0);
const local = (day: number, hour = 0, minute = 0) => new Date(2025, 2, day, hour, minute).toISOString();

describe('office form', () => {
  it.each([
    ['12345678000195', '12.345.678/0001-95'],
    ['1234567800019', '1234567800019'],
    ['12.345.678/0001-95', '12.345.678/0001-95'],
    [null, ''],
  ])('CNPJ %s shows as "%s"', (stored, shown) => {
    expect(formatCnpj(stored)).toBe(shown);
  });

  it.each([
    ['01310100', '01310-100'],
    ['0131010', '0131010'],
    [null, ''],
  ])('CEP %s shows as "%s"', (stored, shown) => {
    expect(formatCep(stored)).toBe(shown);
  });

  it('sends back digits only and a clean list of e-mails, the other fields as typed', () => {
    const form = officeFormFrom(
      {
        razaoSocial: 'Lima ME', cnpj: '12345678000195', website: null, contactEmails: ['a@x.com', 'b@y.com'], phone: ' 11 ', endereco: null,
        cep: '01310100', instagram: null, linkedin: null, descricao: null, unidade: null, logoUrl: null,
      },
      'Lima',
    );
    expect(form).toMatchObject({ name: 'Lima', cnpj: '12.345.678/0001-95', cep: '01310-100', emails: 'a@x.com, b@y.com', website: '' });
    expect(officeWrite({ ...form, emails: 'a@x.com, b@y.com ,' })).toEqual({
      razao_social: 'Lima ME', cnpj: '12345678000195', website: '', contact_emails: ['a@x.com', 'b@y.com'], phone: ' 11 ',
      endereco: '', cep: '01310100', instagram: '', linkedin: '', descricao: '', unidade: '',
    });
  });

  it.each([
    [['Ana Maria Lima', 'Dra. Ana'], 'AM'],
    [['', 'dra. ana'], 'DA'],
    [['  ', ''], '?'],
  ])('initials of %j are "%s"', (names, initials) => {
    expect(initialsOf(...names)).toBe(initials);
  });
});

describe('certificate expiry with a fixed clock', () => {
  it.each([
    ['today before now', local(10, 12), 'expired', 0],
    ['later today', local(10, 18), 'expiring', 0],
    ['yesterday', local(9, 12), 'expired', -1],
    ['30 days after midnight', local(10 + 30), 'expiring', 30],
    ['31 days after midnight', local(10 + 31), 'valid', 31],
  ])('%s', (_name, expiraEm, kind, daysLeft) => {
    expect(expiryOf(expiraEm, NOW)).toMatchObject({ kind, daysLeft });
  });

  it.each([null, 'amanhã'])('no class without a parseable expiry (%s)', (expiraEm) => {
    expect(expiryOf(expiraEm, NOW)).toBeNull();
  });

  it.each([
    ['none', [], 'Nenhum', 'Nenhum certificado registrado ainda.'],
    ['expired wins', [{ expira_em: local(30) }, { expira_em: local(1, 12) }], 'Expirado', 'O certificado expirou em 01/03/2025. Remova-o e registre um novo.'],
    ['expiring today', [{ expira_em: local(10, 18) }], 'Expirando', 'O certificado expira em 10/03/2025 — faltam 0 dias. Renove-o no emissor e registre o novo.'],
    ['expiring tomorrow', [{ expira_em: local(11, 9) }], 'Expirando', 'O certificado expira em 11/03/2025 — faltam 1 dia. Renove-o no emissor e registre o novo.'],
    ['valid', [{ expira_em: '2026-01-01T12:00:00Z' }], 'Válido', 'Certificado válido até 01/01/2026.'],
    ['without expiry', [{ expira_em: null }], 'Válido', 'Certificado válido.'],
  ])('summary: %s', (_name, certificates, badge, sentence) => {
    expect(certificateSummary(certificates, NOW)).toMatchObject({ badge, sentence });
  });

  it.each([
    [local(9), 'Expirado'],
    [local(12, 9), 'Expira em 2 dias'],
    ['2026-01-01T12:00:00Z', 'Validade: 01/01/2026'],
    [null, 'Validade não informada'],
  ])('item label for %s is "%s"', (expiraEm, text) => {
    expect(certificateValidity(expiraEm, NOW).text).toBe(text);
  });
});

describe('two-factor key', () => {
  it.each([
    ['JBSW Y3DP EHPK 3PXP', 'JBSWY3DPEHPK3PXP'],
    ['JBSWY3DPEHPK3PXP====', 'JBSWY3DPEHPK3PXP===='],
    ['A'.repeat(64), 'A'.repeat(64)],
    ['jbswy3dpehpk3pxp', null],
    [`${'A'.repeat(15)}=`, null],
    ['A'.repeat(65), null],
    ['JBSWY3DPEHPK3PX1', null],
    ['JBSWY3DP=EHPK3PXP', null],
  ])('"%s" → %s', (typed, sent) => {
    expect(normalizedTwoFactorKey(typed)).toBe(sent);
  });
});

describe('mail servers and addresses', () => {
  it.each([
    [' 993 ', 993],
    ['65535', 65535],
    ['', null],
    ['0', null],
    ['70000', null],
    ['99.5', null],
    ['abc', null],
  ])('port "%s" → %s', (typed, port) => {
    expect(parsePort(typed)).toBe(port);
  });

  it.each([
    ['contato@escritorio.com.br', true],
    ['a@b.c', true],
    ['a@@b.com', false],
    ['a@b@c.com', false],
    ['a b@c.com', false],
    ['@b.com', false],
    ['a@b', false],
    ['a@.com', false],
    ['a@b.', false],
  ])('address %s is valid: %s', (address, valid) => {
    expect(isMailAddress(address)).toBe(valid);
  });

  const form = { email: 'a@b.com', imapHost: 'imap.b.com', imapPort: '993', smtpHost: 'smtp.b.com', smtpPort: '465', password: 'x' };
  it.each([
    [{}, null],
    [{ email: 'a@@b.com', imapHost: '' }, 'Informe um endereço de e-mail válido.'],
    [{ smtpHost: '  ', imapPort: '' }, 'Informe os servidores de IMAP e de SMTP.'],
    [{ smtpPort: '70000', password: '' }, 'As portas devem ser números entre 1 e 65535.'],
    [{ password: '' }, 'Informe a senha da conta.'],
  ])('the form %j fails first with %s', (change, problem) => {
    expect(mailFormProblem({ ...form, ...change })).toBe(problem);
  });

  it.each([
    ['https://accounts.example.com/a', true],
    ['http://127.0.0.1:9000/cb', true],
    ['http://localhost/cb', true],
    ['http://accounts.example.com/a', false],
    ['javascript:alert(1)', false],
    ['não é endereço', false],
  ])('authorisation address %s may be opened: %s', (url, allowed) => {
    expect(isOpenableAddress(url)).toBe(allowed);
  });
});

describe('court records', () => {
  it.each([
    [{ id: '1', nome: 'Petição inicial' }, 'Petição inicial.pdf'],
    [{ id: '2', nome: '  laudo.docx ' }, 'laudo.docx'],
    [{ id: '7', nome: null }, 'documento-autos-7.pdf'],
    [{ id: '8', nome: '   ' }, 'documento-autos-8.pdf'],
    [{ id: '9', nome: 'anexo.abcdefg' }, 'anexo.abcdefg.pdf'],
    [{ id: '10', nome: '../../etc/passwd' }, 'passwd.pdf'],
    [{ id: '11', nome: 'C:\\autos\\sentença.pdf' }, 'sentença.pdf'],
    [{ id: '12', nome: '..oculto.pdf' }, 'oculto.pdf'],
    [{ id: '13', nome: 'a\u0000b\nc.pdf' }, 'abc.pdf'],
    [{ id: '../x', nome: '/' }, 'x.pdf'],
  ])('%j downloads as "%s"', (document, name) => {
    expect(autosFileName(document)).toBe(name);
  });

  it.each([
    [{ status: 'PENDENTE', mensagem: null }, 'Pendente', 'warning', 'O Escavador está buscando os autos no tribunal.'],
    [{ status: 'SUCESSO', mensagem: '  ' }, 'Sucesso', 'success', 'Autos disponíveis — os documentos estão listados abaixo.'],
    [{ status: 'ERRO', mensagem: 'Tribunal fora do ar.' }, 'Erro', 'danger', 'Tribunal fora do ar.'],
    [{ status: 'PROCESSANDO', mensagem: null }, 'PROCESSANDO', 'neutral', 'Estado informado pelo Escavador.'],
  ])('status %j', (status, badge, tone, sentence) => {
    expect(autosStatusView(status)).toEqual({ badge, tone, sentence });
  });
});

describe('stored values outside the offered options', () => {
  it.each([
    [[15000, 30000], 30000, [15000, 30000]],
    [[15000, 30000], 50000, [15000, 30000, 50000]],
  ])('%j with %s stored offers %j', (offered, stored, options) => {
    expect(withStored(offered, stored)).toEqual(options);
  });
});

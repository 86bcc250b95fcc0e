// Certificates, court authentications and court records through the real client on the stand-in.
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { AutosBlock } from './AutosBlock';
import { CertificatesPanel } from './CertificatesPanel';
import { button, choose, press, seen, settingsRig, show, type, waitForText, waitUntil } from '../../test-support/settings-rig';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());
afterEach(cleanup);

const pfx = (size = 64) => new File([new Uint8Array(size)], 'ana.pfx', { type: 'application/x-pkcs12' });
const certificate = (id: string, fields: object = {}) => ({
  id, nome: 'ANA LIMA', cpf: '***.456.789-**', expira_em: '2030-01-01T12:00:00.000Z', criado_em: null, atualizado_em: null, autenticacoes: [], ...fields,
});

async function register(password = 'segredo', file = pfx()) {
  await choose('Arquivo do certificado', file);
  await type('Senha do certificado', password);
  await press('Registrar certificado');
}

describe('certificate registration', () => {
  it('sends the file and the password as a form, clears both and lists the new certificate', async () => {
    show(<CertificatesPanel />, settingsRig(standIn));
    await waitForText('Nenhum certificado registrado ainda.');
    expect(button('Registrar certificado')).toHaveProperty('disabled', true);
    await register();
    await waitForText('Certificado "ANA LIMA" registrado com sucesso.');
    const [upload] = await seen(standIn, 'POST', '/certificates');
    expect(upload!.form).toEqual(['certificado', 'senha']);
    expect(screen.getByLabelText<HTMLInputElement>('Senha do certificado').value).toBe('');
    expect(screen.getByLabelText<HTMLInputElement>('Arquivo do certificado').files?.length ?? 0).toBe(0);
    await waitForText('1 registrado');
    expect(within(screen.getByRole('list', { name: 'Certificados registrados' })).getByText('CPF ***.456.789-**')).toBeTruthy();
  });

  it.each([
    ['a file over 2 MB', 'segredo', pfx(2 * 1024 * 1024 + 1), 'O arquivo do certificado é grande demais (máximo 2 MB).'],
    ['a password the provider refuses', 'errada', pfx(), 'O Escavador recusou o certificado. Confira o arquivo e a senha e tente de novo.'],
  ])('shows why %s was refused and keeps the fields', async (_name, password, file, text) => {
    await standIn.patchState({ refusedCertificatePassword: 'errada' });
    show(<CertificatesPanel />, settingsRig(standIn));
    await waitForText('Nenhum certificado registrado ainda.');
    await register(password, file);
    await waitForText(text);
    expect(screen.getByLabelText<HTMLInputElement>('Senha do certificado').value).toBe(password);
  });

  it('removes a certificate with two presses', async () => {
    await standIn.patchState({ certificates: [certificate('c1'), certificate('c2', { nome: null, cpf: null, expira_em: null })] });
    show(<CertificatesPanel />, settingsRig(standIn));
    await waitForText('2 registrados');
    expect(screen.getByText('Certificado sem nome')).toBeTruthy();
    expect(screen.getByText('Validade não informada')).toBeTruthy();
    const first = within(screen.getAllByRole('listitem')[0]!);
    await act(async () => fireEvent.click(first.getByRole('button', { name: 'Remover' })));
    await act(async () => fireEvent.click(first.getByRole('button', { name: 'Confirmar remoção' })));
    await waitForText('1 registrado');
    expect(await seen(standIn, 'DELETE', '/certificates/c1')).toHaveLength(1);
  });
});

describe('court authentication', () => {
  async function openItem() {
    await standIn.patchState({ certificates: [certificate('c1')] });
    show(<CertificatesPanel />, settingsRig(standIn));
    await waitForText('1 registrado');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /ANA LIMA/ })));
    await waitForText('Nenhuma autenticação de tribunal configurada ainda.');
    await waitUntil('the courts', () => expect(screen.getByLabelText<HTMLSelectElement>('Tribunal da autenticação').disabled).toBe(false));
  }
  const court = (sigla: string) => act(async () => {
    fireEvent.change(screen.getByLabelText('Tribunal da autenticação'), { target: { value: sigla } });
  });

  it('checks the key without its spaces, sends it as typed and shows the new authentication', async () => {
    await openItem();
    expect([...screen.getByLabelText<HTMLSelectElement>('Tribunal da autenticação').options].map((o) => o.textContent)).toEqual([
      'Escolha o tribunal', 'TJSP — Tribunal de Justiça de São Paulo', 'TRF1',
    ]);
    await court('TRF1');
    await waitUntil('the systems', () => expect(screen.getByLabelText('Sistema PJe')).toBeTruthy());
    await act(async () => fireEvent.click(screen.getByLabelText('Sistema PJe')));
    await type('Chave 2FA do tribunal', 'jbsw y3dp ehpk 3pxp');
    await press('Configurar autenticação');
    await waitForText('A chave 2FA deve estar em Base32: letras A–Z e números 2–7, com 16 a 64 caracteres.');
    expect(await seen(standIn, 'POST', '/certificates/c1/authentications')).toEqual([]);

    await type('Chave 2FA do tribunal', 'JBSW Y3DP EHPK 3PXP');
    await press('Configurar autenticação');
    await waitForText('Autenticação configurada para TRF1.');
    const [sent] = await seen(standIn, 'POST', '/certificates/c1/authentications');
    expect(sent!.body).toEqual({ tribunal: 'TRF1', sistemas: ['PJe'], secret_2fa: 'JBSW Y3DP EHPK 3PXP' });
    await waitForText(/^TRF1 · PJe — desde /);
    expect(screen.getByLabelText<HTMLInputElement>('Chave 2FA do tribunal').value).toBe('');
  });

  it('shows only the systems of the court chosen last', async () => {
    await standIn.patchState({ sistemasDelays: { TRF1: 400 } });
    await openItem();
    await court('TRF1');
    await court('TJSP');
    await waitForText('Nenhum sistema com 2FA para este tribunal.');
    await waitUntil('the slow answer', async () => expect(await seen(standIn, 'GET', '/certificates/catalogs/sistemas')).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(screen.queryByLabelText('Sistema PJe')).toBeNull();
    expect(screen.getByText('Nenhum sistema com 2FA para este tribunal.')).toBeTruthy();
  });

  it('treats a certificate removed elsewhere as a stale list', async () => {
    await standIn.patchState({ certificates: [certificate('c1', { autenticacoes: [{ id: 'a1', tribunal: 'TJSP', sistema: null, criado_em: null, atualizado_em: null }] })] });
    show(<CertificatesPanel />, settingsRig(standIn));
    await waitForText('1 registrado');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: /ANA LIMA/ })));
    await waitForText('TJSP');
    await standIn.patchState({ certificates: [] });
    const line = within(screen.getByRole('list', { name: 'Autenticações' }));
    await act(async () => fireEvent.click(line.getByRole('button', { name: 'Remover' })));
    await act(async () => fireEvent.click(line.getByRole('button', { name: 'Confirmar remoção' })));
    await waitForText('Nenhum certificado registrado ainda.');
    expect((await seen(standIn, 'GET', '/certificates')).length).toBe(2);
  });
});

const OTHER_CNJ = '12345671320248260100';
const KNOWN_CNJ = '00008323520184013202';

describe('court records', () => {
  it('follows the status by hand and downloads a document under a safe name', async () => {
    await standIn.patchState({ certificates: [certificate('c1')], autosScript: [{ status: 'PENDENTE' }, { status: 'SUCESSO' }] });
    const rig = settingsRig(standIn);
    show(<AutosBlock />, rig);
    expect(button('Solicitar autos')).toHaveProperty('disabled', true);
    await type('CNJ do processo para autos', `  ${KNOWN_CNJ} `);
    await press('Solicitar autos');
    await waitForText('Solicitação enviada ao Escavador.');
    expect(screen.getByText('Pendente')).toBeTruthy();
    expect(screen.getByText(/^O Escavador está buscando os autos no tribunal\. · Última verificação: \d\d:\d\d:\d\d$/)).toBeTruthy();
    expect(await seen(standIn, 'POST', `/certificates/autos/${KNOWN_CNJ}/solicitar`)).toHaveLength(1);

    await press('Verificar status');
    await waitForText('Petição inicial.pdf');
    expect(screen.getByText('Sucesso')).toBeTruthy();
    await press('Baixar');
    await waitUntil('the download', () => expect(rig.saved).toHaveLength(1));
    expect(rig.saved[0]!.name).toBe('Petição inicial.pdf');
    expect(await rig.saved[0]!.blob.text()).toBe('%PDF-1.4 Petição inicial.pdf');
  });

  it('drops a document list that belongs to an earlier request and downloads for the process shown', async () => {
    await standIn.patchState({
      certificates: [certificate('c1')],
      autosDocumentDelays: { [KNOWN_CNJ]: 500 },
      autosDocumentsByCnj: { [KNOWN_CNJ]: [{ id: 'd-old', nome: 'Antigo' }], [OTHER_CNJ]: [{ id: 'd-new', nome: null }] },
    });
    const rig = settingsRig(standIn);
    show(<AutosBlock />, rig);
    await type('CNJ do processo para autos', KNOWN_CNJ);
    await press('Solicitar autos');
    await waitForText('Carregando documentos…');
    await type('CNJ do processo para autos', OTHER_CNJ);
    await press('Solicitar autos');
    await waitForText('Documento d-new');
    await waitUntil('the slow list', async () => expect(await seen(standIn, 'GET', `/certificates/autos/${KNOWN_CNJ}/documentos`)).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 600));
    expect(screen.queryByText('Antigo')).toBeNull();
    await type('CNJ do processo para autos', KNOWN_CNJ);
    await press('Baixar');
    await waitUntil('the download', () => expect(rig.saved).toHaveLength(1));
    expect(rig.saved[0]!.name).toBe('documento-autos-d-new.pdf');
    expect(await seen(standIn, 'GET', `/certificates/autos/${OTHER_CNJ}/documentos/d-new`)).toHaveLength(1);
  });

  it.each([
    [402, 'insufficient_credits', 'Sem saldo de créditos na API do Escavador. Recarregue os créditos e tente de novo.'],
    [429, 'provider_rate_limited', 'Muitas operações em sequência. Aguarde um momento e tente de novo.'],
    [502, 'provider_unavailable', 'O serviço de certificados está indisponível agora. Tente novamente mais tarde.'],
  ])('a %s answer to the request shows its text', async (status, code, text) => {
    await standIn.fault({ method: 'POST', pathPrefix: '/certificates/autos/', status, code, message: 'x' });
    show(<AutosBlock />, settingsRig(standIn));
    await type('CNJ do processo para autos', KNOWN_CNJ);
    await press('Solicitar autos');
    await waitForText(text);
    expect(screen.queryByText('Verificar status')).toBeNull();
  });

  it('does nothing on Enter in the number field, also inside the registration form', async () => {
    await standIn.patchState({ certificates: [] });
    show(<CertificatesPanel />, settingsRig(standIn));
    await waitForText('Nenhum certificado registrado ainda.');
    const field = screen.getByLabelText('CNJ do processo para autos');
    await type('CNJ do processo para autos', KNOWN_CNJ);
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    await act(async () => {
      field.dispatchEvent(enter);
    });
    expect(enter.defaultPrevented).toBe(true);
    expect(field.closest('form')).toBeNull();
    expect(await seen(standIn, 'POST')).toEqual([]);
  });
});

// Office e-mail and calendar and the personal accounts through the real client on the stand-in;
// the provider's side of OAuth is the stand-in's completion hook.
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { openExternally } from '../../../shared/open-externally';
import { OfficeCalendarPanel } from './OfficeCalendarPanel';
import { OfficeEmailPanel } from './OfficeEmailPanel';
import { PersonalAccountsPanel } from './PersonalAccountsPanel';
import { button, press, seen, settingsRig, show, type, waitForText, waitUntil } from '../../test-support/settings-rig';

vi.mock('../../../shared/open-externally', () => ({ openExternally: vi.fn(async () => undefined) }));

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(async () => {
  vi.mocked(openExternally).mockClear();
  await standIn.reset();
});
afterEach(cleanup);

const tick = (name: string) => act(async () => {
  fireEvent.click(screen.getByLabelText(name));
});
const opened = () => vi.mocked(openExternally).mock.calls.map(([url]) => url);

async function fillMailForm(fields: Partial<Record<string, string>> = {}) {
  const values = {
    'Endereço da conta de e-mail': ' contato@limasouza.adv.br ', 'Servidor IMAP': ' imap.limasouza.adv.br ', 'Porta IMAP': ' 993 ',
    'Servidor SMTP': 'smtp.limasouza.adv.br', 'Porta SMTP': '465', 'Senha da conta de e-mail': ' s3nha ', ...fields,
  };
  for (const [label, value] of Object.entries(values)) await type(label, value!);
}

describe('office e-mail', () => {
  it('connects with IMAP and SMTP, edits the permissions and disconnects with two presses', async () => {
    show(<OfficeEmailPanel />, settingsRig(standIn));
    await waitForText('Ou conecte por OAuth:');
    expect(screen.getByText('Não conectada')).toBeTruthy();
    await fillMailForm();
    await tick('Agente pode enviar e-mails');
    await press('Conectar conta');
    await waitForText('Conta contato@limasouza.adv.br conectada.');
    const [connect] = await seen(standIn, 'PUT', '/office/email');
    expect(connect!.body).toEqual({
      email: 'contato@limasouza.adv.br', imap: { host: 'imap.limasouza.adv.br', port: 993, tls: true },
      smtp: { host: 'smtp.limasouza.adv.br', port: 465, tls: true }, password: ' s3nha ', agent_can_read: true, agent_can_send: true,
    });
    expect(screen.getByText('Conectada')).toBeTruthy();
    expect(screen.getByText(/^SMTP\/IMAP · conectada em \d\d\/\d\d\/\d{4}/)).toBeTruthy();
    expect(screen.queryByText('Ou conecte por OAuth:')).toBeNull();

    expect(button('Salvar permissões')).toHaveProperty('disabled', true);
    await tick('Agente pode ler e-mails');
    expect(button('Salvar permissões')).toHaveProperty('disabled', false);
    await tick('Agente pode ler e-mails');
    expect(button('Salvar permissões')).toHaveProperty('disabled', true);
    await tick('Agente pode enviar e-mails');
    await press('Salvar permissões');
    await waitForText('Permissões do agente atualizadas.');
    expect((await seen(standIn, 'PUT', '/office/email/permissions'))[0]!.body).toEqual({ agent_can_read: true, agent_can_send: false });

    await press('Desconectar');
    await press('Confirmar desconexão');
    await waitForText('Conta desconectada.');
    expect(screen.getByText('Não conectada')).toBeTruthy();
  });

  it.each([
    [{ 'Endereço da conta de e-mail': 'a@@b.com' }, 'Informe um endereço de e-mail válido.'],
    [{ 'Servidor SMTP': '  ' }, 'Informe os servidores de IMAP e de SMTP.'],
    [{ 'Porta IMAP': '70000' }, 'As portas devem ser números entre 1 e 65535.'],
    [{ 'Porta SMTP': '' }, 'As portas devem ser números entre 1 e 65535.'],
    [{ 'Senha da conta de e-mail': '' }, 'Informe a senha da conta.'],
  ])('refuses %j with its text and sends nothing', async (fields, text) => {
    show(<OfficeEmailPanel />, settingsRig(standIn));
    await waitForText('Ou conecte por OAuth:');
    await fillMailForm(fields);
    await press('Conectar conta');
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(await seen(standIn, 'PUT', '/office/email')).toEqual([]);
  });

  it('keeps the password after a failed connection and shows the provider text', async () => {
    await standIn.fault({ method: 'PUT', path: '/office/email', status: 502, code: 'provider_unavailable', message: 'x' });
    show(<OfficeEmailPanel />, settingsRig(standIn));
    await waitForText('Ou conecte por OAuth:');
    await fillMailForm();
    await press('Conectar conta');
    await waitForText('O e-mail do escritório está indisponível agora. Tente novamente mais tarde.');
    expect(screen.getByLabelText<HTMLInputElement>('Senha da conta de e-mail').value).toBe(' s3nha ');
  });

  it('opens the provider’s https authorisation address in the system browser', async () => {
    show(<OfficeEmailPanel />, settingsRig(standIn));
    await waitForText('Ou conecte por OAuth:');
    await press('Microsoft');
    await waitUntil('the browser', () => expect(opened()).toEqual(['https://accounts.example.com/microsoft/authorize?scope=mail']));
  });

  it('refuses an authorisation address that is not https', async () => {
    await standIn.fault({ pathPrefix: '/office/email/oauth/', status: 200, body: { url: 'http://accounts.example.com/google/authorize' } });
    show(<OfficeEmailPanel />, settingsRig(standIn));
    await waitForText('Ou conecte por OAuth:');
    await press('Google');
    await waitForText('Não foi possível iniciar a conexão.');
    expect(opened()).toEqual([]);
  });
});

describe('office calendar', () => {
  it('connects through the provider, then offers reconnection and a provider label as it comes', async () => {
    show(<OfficeCalendarPanel />, settingsRig(standIn));
    await waitForText('Conectar com Google');
    expect(screen.queryByText('Conectar com Microsoft')).toBeNull();
    await press('Conectar com Google');
    await waitUntil('the browser', () => expect(opened()).toEqual(['https://accounts.example.com/google/authorize?scope=calendar']));
    cleanup();

    await standIn.completeAuthorization({ kind: 'calendar', email: 'agenda@limasouza.adv.br', provider: 'caldav' });
    show(<OfficeCalendarPanel />, settingsRig(standIn));
    await waitForText('agenda@limasouza.adv.br');
    expect(screen.getByText(/^caldav · conectada em /)).toBeTruthy();
    expect(screen.getByText('Reconectar por outra conta:')).toBeTruthy();
    expect(screen.getByLabelText<HTMLInputElement>('Agente pode ler a agenda').checked).toBe(true);
    expect(screen.getByLabelText<HTMLInputElement>('Agente pode criar eventos').checked).toBe(false);
    await press('Desconectar');
    await press('Confirmar desconexão');
    await waitForText('Agenda desconectada.');
  });

  it('says so when the environment offers no OAuth', async () => {
    await standIn.patchState({ calendar: { connected: false, email: '', provider: null, connected_at: null, agent_can_read: false, agent_can_send: false, oauth: { google: false, microsoft: false } } });
    show(<OfficeCalendarPanel />, settingsRig(standIn));
    await waitForText('Este ambiente não tem OAuth de calendário configurado.');
  });
});

describe('personal accounts', () => {
  const section = (legend: string) => within(screen.getByRole('group', { name: legend }));

  it('connects after the consent, shows the account and disconnects only that kind', async () => {
    await standIn.completeAuthorization({ kind: 'email', email: 'contato@escritorio.example' });
    show(<PersonalAccountsPanel />, settingsRig(standIn));
    await waitForText('Conta do escritório — e-mail: contato@escritorio.example (gerencie no card de e-mail abaixo)');
    expect(screen.getByText('Conta do escritório — agenda: não conectada (gerencie no card de agenda abaixo)')).toBeTruthy();
    const email = section('E-mail pessoal');
    expect(email.getByRole('button', { name: 'Conectar Google' })).toHaveProperty('disabled', true);
    expect(email.getByText('Marque o aceite para conectar.')).toBeTruthy();
    await tick('Aceito a custódia dos e-mails da conta pessoal');
    await tick('Aceito a custódia dos eventos da agenda pessoal');
    expect(email.queryByText('Marque o aceite para conectar.')).toBeNull();
    await act(async () => fireEvent.click(email.getByRole('button', { name: 'Conectar Microsoft' })));
    await waitForText('Complete a autorização na janela do navegador — a conta aparece aqui quando o Ilvara confirmar.');
    expect(opened()).toEqual(['https://accounts.example.com/microsoft/authorize?scope=mail&personal=1']);
    // The tick only unlocks the buttons: nothing about it reaches the service.
    expect(await standIn.authorizations()).toEqual([{ kind: 'email', provider: 'microsoft', personal: true, consent: null }]);

    await standIn.completeAuthorization({ kind: 'email', personal: true, email: 'ana@pessoal.example', provider: 'microsoft' });
    await press('Recarregar');
    await waitForText('ana@pessoal.example');
    expect(screen.getByText(/^Microsoft · leitura pelo agente: sim · escrita: não · conectada em /)).toBeTruthy();

    await act(async () => fireEvent.click(section('E-mail pessoal').getByRole('button', { name: 'Desconectar' })));
    expect(screen.getByText(/^Ao desconectar, o Ilvara para de ler esta conta\. As cópias já custodiadas de e-mails/)).toBeTruthy();
    await press('Confirmar desconexão');
    await waitForText('Sua conta pessoal de e-mail foi desconectada.');
    expect(screen.getByLabelText<HTMLInputElement>('Aceito a custódia dos e-mails da conta pessoal').checked).toBe(false);
    expect(screen.getByLabelText<HTMLInputElement>('Aceito a custódia dos eventos da agenda pessoal').checked).toBe(true);
  });

  it('keeps the confirmation open after a failed disconnection', async () => {
    await standIn.completeAuthorization({ kind: 'calendar', personal: true, email: 'ana@agenda.example' });
    await standIn.fault({ method: 'DELETE', path: '/office/calendar/personal', status: 502, code: 'provider_unavailable', message: 'x' });
    show(<PersonalAccountsPanel />, settingsRig(standIn));
    await waitForText('ana@agenda.example');
    await press('Desconectar');
    await press('Confirmar desconexão');
    await waitForText('O calendário do escritório está indisponível agora. Tente novamente mais tarde.');
    expect(button('Confirmar desconexão')).toBeTruthy();
  });

  it('names a missing OAuth per kind and a failed load once', async () => {
    await standIn.patchState({ emailOAuth: { google: false, microsoft: false } });
    show(<PersonalAccountsPanel />, settingsRig(standIn));
    await waitForText('Este ambiente não tem OAuth de e-mail configurado.');
    expect(section('Agenda pessoal').getByRole('button', { name: 'Conectar Google' })).toBeTruthy();
    await standIn.fault({ method: 'GET', path: '/office/calendar', status: 500, code: 'internal', message: 'x' });
    await press('Recarregar');
    await waitForText('Não foi possível carregar as contas conectadas.');
    expect(screen.getByText('Este ambiente não tem OAuth de e-mail configurado.')).toBeTruthy();
  });
});

// The service connection and the diagnostics against two stand-ins: the override really moves
// the client's requests, and the health test reads the address typed.
import { act, cleanup, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { readApiBaseUrlOverride } from '../../../shared/config';
import { ConnectionPanel } from './ConnectionPanel';
import { DiagnosticsPanel } from './DiagnosticsPanel';
import { SettingsView } from './SettingsView';
import { button, press, seen, settingsRig, show, type, waitForText, waitUntil } from '../../test-support/settings-rig';

const OVERRIDE_KEY = 'norvalesk.api_base_url_override';
let home: StandIn;
let other: StandIn;

beforeAll(async () => {
  [home, other] = await Promise.all([spawnStandIn(), spawnStandIn()]);
});
afterAll(async () => {
  await Promise.all([home.stop(), other.stop()]);
});
beforeEach(async () => {
  localStorage.clear();
  await Promise.all([home.reset(), other.reset()]);
});
afterEach(cleanup);

const field = () => screen.getByLabelText<HTMLInputElement>('Endereço da API');
const badge = (text: string) => within(screen.getByRole('region', { name: 'Conexão da API' })).getByText(text);

describe('service connection', () => {
  it('tests, saves an override that moves the next requests, then restores the default', async () => {
    const rig = settingsRig(home);
    show(<ConnectionPanel />, rig);
    expect(field().value).toBe('');
    expect(badge('Padrão da instalação')).toBeTruthy();

    await other.health({ delayMs: 150 });
    await type('Endereço da API', `${other.url}/`);
    await press('Testar');
    expect(button('Testando…')).toHaveProperty('disabled', true);
    await waitForText(/^A API respondeu em \d+ ms\.$/);
    expect((await seen(other, 'GET', '/health')).length).toBe(1);
    expect(await seen(home, 'GET', '/health')).toEqual([]);

    await press('Salvar conexão');
    expect(screen.getByText('Conexão atualizada. As próximas requisições usam este endereço.')).toBeTruthy();
    expect(badge('Override deste dispositivo')).toBeTruthy();
    expect(readApiBaseUrlOverride()).toBe(other.url);
    await home.clearRequests();
    await rig.port.api.listJobs();
    expect(await seen(other, 'GET', '/jobs')).toHaveLength(1);
    expect(await seen(home, 'GET', '/jobs')).toEqual([]);

    await type('Endereço da API', `${home.url}//`);
    await press('Salvar conexão');
    expect(screen.getByText('Conexão restaurada para o padrão da instalação.')).toBeTruthy();
    expect(localStorage.getItem(OVERRIDE_KEY)).toBeNull();
    expect(badge('Padrão da instalação')).toBeTruthy();
  });

  it('shows the failure line of an address that answers 503', async () => {
    await other.health({ status: 503 });
    show(<ConnectionPanel />, settingsRig(home));
    await type('Endereço da API', other.url);
    await press('Testar');
    await waitForText('Sem resposta da API: HTTP 503');
    expect(screen.getByRole('alert').textContent).toBe('Sem resposta da API: HTTP 503');
  });

  it('drops the late answer of an address edited away while it was tested', async () => {
    const rig = settingsRig(home);
    const settled: string[] = [];
    const probe = rig.port.probe;
    rig.port.probe = async (address) => {
      const answer = await probe(address);
      settled.push(address);
      return answer;
    };
    show(<ConnectionPanel />, rig);
    await other.health({ status: 503, delayMs: 400 });
    const flushed = async (count: number) => {
      await waitUntil('the slow test to answer', () => expect(settled.filter((address) => address === other.url)).toHaveLength(count));
      await act(async () => undefined);
    };

    // Edited while its test runs: the answer shows under no address.
    await type('Endereço da API', other.url);
    await press('Testar');
    await type('Endereço da API', home.url);
    await flushed(1);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(button('Testar')).toHaveProperty('disabled', false);

    // A newer test of the edited address wins over the older one that answers after it.
    await type('Endereço da API', other.url);
    await press('Testar');
    await type('Endereço da API', home.url);
    await press('Testar');
    await waitForText(/^A API respondeu em \d+ ms\.$/);
    await flushed(2);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText(/^A API respondeu em \d+ ms\.$/)).toBeTruthy();
  });

  it.each([
    ['clear text off loopback', 'http://api.escritorio.example'],
    ['user info', 'https://ana:segredo@api.escritorio.example'],
    ['not an address', 'api.escritorio'],
    ['another scheme', 'ftp://api.escritorio.example'],
  ])('refuses to store an override the readers would ignore (%s)', async (_name, address) => {
    show(<ConnectionPanel />, settingsRig(home));
    await type('Endereço da API', address);
    await press('Salvar conexão');
    expect(screen.getByRole('alert').textContent).toBe('Endereço inválido: use https:// (http só em localhost).');
    expect(localStorage.getItem(OVERRIDE_KEY)).toBeNull();
    expect(screen.queryByText(/Conexão atualizada/)).toBeNull();
  });

  it('keeps saving disabled for the address in force and both buttons for an empty field', async () => {
    show(<ConnectionPanel />, settingsRig(home));
    await type('Endereço da API', home.url);
    expect(button('Salvar conexão')).toHaveProperty('disabled', true);
    await type('Endereço da API', '   ');
    expect(button('Salvar conexão')).toHaveProperty('disabled', true);
    expect(button('Testar')).toHaveProperty('disabled', true);
    cleanup();
    localStorage.setItem(OVERRIDE_KEY, other.url);
    show(<ConnectionPanel />, settingsRig(home));
    expect(field().value).toBe(other.url);
    await type('Endereço da API', `${other.url}/`);
    expect(button('Salvar conexão')).toHaveProperty('disabled', true);
  });
});

const rows = () => screen.getAllByRole('listitem').map((row) => [row.children[0]!.textContent, row.children[1]!.getAttribute('aria-label'), row.children[2]!.textContent]);

describe('diagnostics', () => {
  it('asks for a fresh check and keeps its rows when a later check fails', async () => {
    const rig = settingsRig(home);
    show(<DiagnosticsPanel />, rig);
    await waitForText(/^operacional — legal.example$/);
    expect(rows()).toEqual([
      ['API do Norvalesk', 'saudável', `conectado — ${home.url}`],
      ['Agente (legal-mcp)', 'saudável', 'operacional — legal.example'],
      ['Dados processuais (Escavador)', 'atenção', 'não configurado no servidor'],
    ]);
    expect((await seen(home, 'GET', '/settings/agent')).map((request) => request.query)).toEqual(['?refresh=1']);

    await home.fault({ path: '/settings/agent', status: 500, code: 'internal', message: 'boom' });
    await press('Atualizar');
    await waitForText('Não foi possível ler o estado dos serviços.');
    expect(rows()).toHaveLength(3);
  });

  it('shows an agent that is not configured as such, whatever it says about reaching it', async () => {
    await home.fault({
      path: '/settings/agent', status: 200,
      body: { models: [], legalMcp: { configured: false, reachable: true, urlHost: 'legal.example' }, escavador: { configured: true } },
    });
    show(<DiagnosticsPanel />, settingsRig(home));
    await waitForText('não configurado no servidor');
    expect(rows().slice(1)).toEqual([
      ['Agente (legal-mcp)', 'atenção', 'não configurado no servidor'],
      ['Dados processuais (Escavador)', 'saudável', 'configurado no servidor'],
    ]);
  });

  it('ends the session on an expired sign-in and shows no error', async () => {
    await home.fault({ path: '/settings/agent', status: 401, code: 'unauthenticated', message: 'expired' });
    const rig = settingsRig(home);
    show(<DiagnosticsPanel />, rig);
    await waitUntil('the session to be expired', () => expect(rig.stores.auth.getState().expire).toHaveBeenCalledTimes(1));
    await act(async () => undefined);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('settings view', () => {
  it('shows the ten panels in their order', async () => {
    show(<SettingsView />, settingsRig(home));
    expect(screen.getByRole('heading', { level: 1, name: 'Configurações' })).toBeTruthy();
    const titles = screen.getAllByRole('region').map((region) => region.getAttribute('aria-label'));
    expect(titles).toEqual([
      'Conexão da API', 'Agente jurídico', 'Seu perfil', 'Escritório', 'Certificado digital', 'Contas Conectadas',
      'E-mail do escritório', 'Calendário do escritório', 'Ações agendadas', 'Diagnóstico',
    ]);
    await waitForText(/^operacional — /);
  });
});

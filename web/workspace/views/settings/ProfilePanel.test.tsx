// Profile, office, agent settings and scheduled actions through the real client on the stand-in.
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { AgentPanel } from './AgentPanel';
import { JobsPanel } from './JobsPanel';
import { OfficePanel } from './OfficePanel';
import { ProfilePanel } from './ProfilePanel';
import { button, choose, press, seen, settingsRig, show, type, waitForText, waitUntil } from '../../test-support/settings-rig';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());
afterEach(cleanup);

const png = (size: number, type = 'image/png') => new File([new Uint8Array(size)], 'foto.png', { type });
const input = (label: string) => screen.getByLabelText<HTMLInputElement>(label);

describe('profile', () => {
  it('fills the form and sends the three names exactly as typed', async () => {
    await standIn.patchState({
      profile: { fullName: 'Ana Lima', professionalName: 'Dra. Ana', contactEmail: 'ana@x.com', avatarUrl: null, oabNumber: '1', oabState: 'SP', completedAt: null, dismissedAt: null },
    });
    show(<ProfilePanel />, settingsRig(standIn));
    await waitUntil('the loaded name', () => expect(input('Nome completo').value).toBe('Ana Lima'));
    expect(screen.getByText('AL')).toBeTruthy();
    await type('Nome profissional (como o app trata você)', ' Dra. Ana Lima ');
    await press('Salvar perfil');
    await waitForText('Perfil salvo.');
    const [write] = await seen(standIn, 'PUT', '/profile');
    expect(write!.body).toEqual({ full_name: 'Ana Lima', professional_name: ' Dra. Ana Lima ', contact_email: 'ana@x.com' });
  });

  it('after a failed load sends only the field the lawyer edited', async () => {
    await standIn.fault({ method: 'GET', path: '/profile', status: 500, code: 'internal', message: 'boom', times: 1 });
    show(<ProfilePanel />, settingsRig(standIn));
    await waitForText('Não foi possível carregar seu perfil agora — os campos começam vazios.');
    await type('E-mail de contato (não é a identidade de acesso)', 'novo@x.com');
    await press('Salvar perfil');
    await waitForText('Perfil salvo.');
    const [write] = await seen(standIn, 'PUT', '/profile');
    expect(write!.body).toEqual({ contact_email: 'novo@x.com' });
  });

  // Five megabytes through jsdom's request stack take seconds on a loaded machine.
  it('uploads a photo of exactly 5 MB to storage and shows it after the confirmation', async () => {
    show(<ProfilePanel />, settingsRig(standIn));
    await waitUntil('the profile read', async () => expect(await seen(standIn, 'GET', '/profile')).toHaveLength(1));
    await choose('Enviar foto', png(5 * 1024 * 1024));
    await waitForText('Foto atualizada.', 45_000);
    expect(screen.getByRole<HTMLImageElement>('img', { name: 'Sua foto' }).src).toBe(`${standIn.url}/storage/avatar`);
    const put = (await standIn.requests()).find((request) => request.method === 'PUT' && request.path.startsWith('/storage/'));
    expect(put?.headers['content-type']).toBe('image/png');
    expect(await seen(standIn, 'POST', '/profile/avatar/confirm')).toHaveLength(1);
    expect(button('Trocar foto')).toBeTruthy();
    expect(input('Enviar foto').value).toBe('');
  }, 60_000);

  it.each([
    ['a GIF', png(10, 'image/gif'), 'A foto deve ser uma imagem JPG ou PNG.'],
    ['a PNG one byte over 5 MB', png(5 * 1024 * 1024 + 1), 'A foto passa de 5 MB.'],
  ])('refuses %s before any request', async (_name, file, text) => {
    show(<ProfilePanel />, settingsRig(standIn));
    await choose('Enviar foto', file);
    await waitForText(text);
    expect(await seen(standIn, 'POST', '/profile/avatar/credential')).toEqual([]);
  });

  it.each([
    ['an internal cluster host', 'https://storage.svc.cluster.local/k', 'O armazenamento de documentos está configurado num endereço interno do servidor'],
    ['clear text off this machine', 'http://storage.example.com/k', 'O endereço de envio do arquivo precisa usar https.'],
  ])('refuses an upload address on %s before the transfer', async (_name, uploadUrl, text) => {
    await standIn.fault({ path: '/profile/avatar/credential', status: 200, body: { uploadUrl, method: 'PUT', headers: {} } });
    show(<ProfilePanel />, settingsRig(standIn));
    await choose('Enviar foto', png(10));
    await waitUntil('the refusal', () => expect(screen.getByRole('alert').textContent).toMatch(text.slice(0, 30)));
    expect(await seen(standIn, 'POST', '/profile/avatar/confirm')).toEqual([]);
  });

  it('reports a failed transfer and lets the same file be chosen again', async () => {
    await standIn.fault({ pathPrefix: '/storage/', method: 'PUT', status: 500, code: 'internal', message: 'down', times: 1 });
    show(<ProfilePanel />, settingsRig(standIn));
    const file = png(10);
    await choose('Enviar foto', file);
    await waitForText('O envio da foto falhou. Tente novamente.');
    expect(input('Enviar foto').value).toBe('');
    await choose('Enviar foto', file);
    await waitForText('Foto atualizada.');
  });
});

const OFFICE = {
  razaoSocial: 'Lima Advogados ME', cnpj: '12345678000195', website: null, contactEmails: ['a@x.com'], phone: null, endereco: 'Rua A',
  cep: '01310100', instagram: null, linkedin: null, descricao: 'Cível', unidade: null, logoUrl: null,
};

describe('office', () => {
  const organization = { id: 'org-1', name: 'Escritório Modelo', organizationId: 'org-dev', createdBy: 'dev-user' };

  it('renames first, then writes the profile with digits only, keeping what was loaded', async () => {
    await standIn.patchState({ officeProfile: OFFICE });
    const rig = settingsRig(standIn, { auth: { organization } });
    show(<OfficePanel />, rig);
    await waitUntil('the loaded CNPJ', () => expect(input('CNPJ').value).toBe('12.345.678/0001-95'));
    expect(input('CEP').value).toBe('01310-100');
    expect(input('Nome do escritório').value).toBe('Escritório Modelo');
    await type('Nome do escritório', '  Lima & Souza  ');
    await type('E-mails de contato (separados por vírgula)', 'a@x.com, b@y.com ,');
    await press('Salvar escritório');
    await waitForText('Dados do escritório salvos.');
    const writes = (await standIn.requests()).filter((request) => request.method === 'PUT').map((request) => [request.path, request.body]);
    expect(writes[0]).toEqual(['/organizations/current', { name: 'Lima & Souza' }]);
    expect(writes[1]![0]).toBe('/office-profile');
    expect(writes[1]![1]).toMatchObject({ cnpj: '12345678000195', cep: '01310100', contact_emails: ['a@x.com', 'b@y.com'], endereco: 'Rua A', descricao: 'Cível' });
    expect(rig.stores.auth.getState().reloadOrganization).toHaveBeenCalledTimes(1);
    expect(input('Nome do escritório').value).toBe('Lima & Souza');
  });

  it('never sends an empty name and shows the last known one after saving', async () => {
    show(<OfficePanel />, settingsRig(standIn, { auth: { organization } }));
    await waitUntil('the office read', async () => expect(await seen(standIn, 'GET', '/office-profile')).toHaveLength(1));
    await type('Nome do escritório', '   ');
    await press('Salvar escritório');
    await waitForText('Dados do escritório salvos.');
    expect(await seen(standIn, 'PUT', '/organizations/current')).toEqual([]);
    expect(input('Nome do escritório').value).toBe('Escritório Modelo');
  });

  it('keeps the remembered name when the rename fails, so the next save tries it again', async () => {
    await standIn.fault({ method: 'PUT', path: '/organizations/current', status: 400, code: 'validation_error', message: 'Nome recusado.', times: 1 });
    show(<OfficePanel />, settingsRig(standIn, { auth: { organization } }));
    await waitUntil('the office read', async () => expect(await seen(standIn, 'GET', '/office-profile')).toHaveLength(1));
    await type('Nome do escritório', 'Novo Nome');
    await press('Salvar escritório');
    await waitForText('Nome recusado.');
    expect(await seen(standIn, 'PUT', '/office-profile')).toEqual([]);
    await press('Salvar escritório');
    await waitForText('Dados do escritório salvos.');
    expect(await seen(standIn, 'PUT', '/organizations/current')).toHaveLength(2);
  });

  it('after a failed load, a save sends only the edited fields and never wipes the stored profile', async () => {
    await standIn.patchState({ officeProfile: OFFICE });
    await standIn.fault({ method: 'GET', path: '/office-profile', status: 502, code: 'provider_unavailable', message: 'x', times: 1 });
    show(<OfficePanel />, settingsRig(standIn, { auth: { organization } }));
    await waitForText('Não foi possível carregar os dados agora — os campos começam vazios.');
    await type('Telefone', '11 4000-1000');
    await type('CEP', '04538-133');
    await press('Salvar escritório');
    await waitForText('Dados do escritório salvos.');
    expect((await seen(standIn, 'PUT', '/office-profile')).map((request) => request.body)).toEqual([{ phone: '11 4000-1000', cep: '04538133' }]);
    // The answer, the whole stored profile, fills the form; the next save sends it all.
    expect(input('CNPJ').value).toBe('12.345.678/0001-95');
    expect(input('Endereço').value).toBe('Rua A');
    expect(screen.queryByText('Não foi possível carregar os dados agora — os campos começam vazios.')).toBeNull();
    await press('Salvar escritório');
    await waitUntil('the second write', async () => expect(await seen(standIn, 'PUT', '/office-profile')).toHaveLength(2));
    expect((await seen(standIn, 'PUT', '/office-profile'))[1]!.body).toMatchObject({ cnpj: '12345678000195', endereco: 'Rua A', phone: '11 4000-1000' });
  });

  it('uploads the logo and shows it', async () => {
    show(<OfficePanel />, settingsRig(standIn, { auth: { organization } }));
    await choose('Enviar logo', png(100, 'image/jpeg'));
    await waitForText('Logo atualizado.');
    expect(screen.getByRole<HTMLImageElement>('img', { name: 'Logo do escritório' }).src).toBe(`${standIn.url}/storage/logo`);
  });
});

const select = (label: string) => screen.getByLabelText<HTMLSelectElement>(label);
const options = (label: string) => [...select(label).options].map((option) => option.textContent);

describe('a slow load', () => {
  const organization = { id: 'org-1', name: 'Escritório Modelo', organizationId: 'org-dev', createdBy: 'dev-user' };

  it.each([
    ['the profile', () => <ProfilePanel />, '/profile', 'Nome profissional (como o app trata você)', ['Nome completo', 'Ana Lima']],
    ['the office', () => <OfficePanel />, '/office-profile', 'Telefone', ['CNPJ', '12.345.678/0001-95']],
  ] as const)('of %s keeps what was typed meanwhile and fills the rest', async (_name, panel, path, typed, [other, loaded]) => {
    await standIn.patchState({
      profile: { fullName: 'Ana Lima', professionalName: 'Dra. Ana', contactEmail: 'ana@x.com', avatarUrl: null, oabNumber: '1', oabState: 'SP', completedAt: null, dismissedAt: null },
      officeProfile: OFFICE,
    });
    await standIn.fault({ method: 'GET', path, hold: 'load', times: 1 });
    show(panel(), settingsRig(standIn, { auth: { organization } }));
    await waitUntil('the held read', async () => expect(await seen(standIn, 'GET', path)).toHaveLength(1));
    await type(typed, 'digitado agora');
    await standIn.release('load');
    await waitUntil('the loaded fields', () => expect(input(other).value).toBe(loaded));
    expect(input(typed).value).toBe('digitado agora');
  });
});

describe('agent settings', () => {
  it('keeps the service default as null and names who saved', async () => {
    show(<AgentPanel />, settingsRig(standIn));
    await waitUntil('the settings', () => expect(select('Modelo da resposta').value).toBe(''));
    expect(options('Modelo da resposta')).toEqual(['Padrão do serviço', 'modelo-padrao', 'modelo-rapido']);
    expect(select('Tempo máximo de resposta').value).toBe('60000');
    expect(screen.getByText('Nenhuma alteração salva ainda — vale o padrão.')).toBeTruthy();
    await press('Salvar');
    await waitForText('Salvo por dev-user e aplicado a partir da próxima pergunta.');
    const [write] = await seen(standIn, 'PUT', '/settings');
    expect(write!.body).toEqual({ qa_model: null, top_k: 8, jurisdiction: 'BR', timeout_ms: 60000 });
    expect(screen.getByText(/^Última alteração: /)).toBeTruthy();
  });

  it('offers a stored model and time-out that the lists lack instead of replacing them', async () => {
    await standIn.patchState({ settings: { qa_model: 'modelo-antigo', top_k: 5, jurisdiction: '', timeout_ms: 50000, updated_by: null, updated_at: null } });
    show(<AgentPanel />, settingsRig(standIn));
    await waitUntil('the settings', () => expect(select('Modelo da resposta').value).toBe('modelo-antigo'));
    expect(select('Tempo máximo de resposta').value).toBe('50000');
    expect(options('Tempo máximo de resposta').at(-1)).toBe('50 segundos');
    await press('Salvar');
    await waitForText(/^Salvo/);
    const [write] = await seen(standIn, 'PUT', '/settings');
    expect(write!.body).toEqual({ qa_model: 'modelo-antigo', top_k: 5, jurisdiction: '', timeout_ms: 50000 });
  });

  it.each(['0', '21', '2.5'])('cannot submit top_k %s', async (topK) => {
    show(<AgentPanel />, settingsRig(standIn));
    await waitUntil('the settings', () => expect(input('Trechos da base por resposta (top_k)').value).toBe('8'));
    await type('Trechos da base por resposta (top_k)', topK);
    await act(async () => {
      fireEvent.submit(button('Salvar').closest('form')!);
    });
    expect(await seen(standIn, 'PUT', '/settings')).toEqual([]);
  });

  it('hides the fields and keeps saving off when either read fails', async () => {
    await standIn.fault({ path: '/settings/agent', status: 500, code: 'internal', message: 'x' });
    show(<AgentPanel />, settingsRig(standIn));
    await waitForText('Não foi possível carregar as configurações do agente.');
    expect(screen.queryByLabelText('Modelo da resposta')).toBeNull();
    expect(button('Salvar')).toHaveProperty('disabled', true);
  });
});

// The profile and office editors show an expired sign-in like any failed read; the other
// panels end the session and show nothing.
describe('an expired sign-in while a panel loads', () => {
  it.each([
    { panel: 'Seu perfil', path: '/profile', view: <ProfilePanel />, shown: 'Não foi possível carregar seu perfil agora — os campos começam vazios.' },
    { panel: 'Escritório', path: '/office-profile', view: <OfficePanel />, shown: 'Não foi possível carregar os dados agora — os campos começam vazios.' },
    { panel: 'Agente jurídico', path: '/settings/agent', view: <AgentPanel />, shown: null },
  ])('$panel', async ({ path, view, shown }) => {
    await standIn.fault({ method: 'GET', path, status: 401, code: 'unauthenticated', message: 'expired' });
    const rig = settingsRig(standIn);
    show(view, rig);
    if (shown === null) {
      await waitUntil('the session to be expired', () => expect(rig.stores.auth.getState().expire).toHaveBeenCalledTimes(1));
      expect(screen.queryByRole('alert')).toBeNull();
    } else {
      await waitForText(shown);
      expect(rig.stores.auth.getState().expire).not.toHaveBeenCalled();
    }
  });
});

describe('scheduled actions', () => {
  const list = () => screen.getByRole('list', { name: 'Ações agendadas' });

  it('schedules, pauses, resumes and cancels an action', async () => {
    show(<JobsPanel />, settingsRig(standIn));
    await waitForText('Nenhuma ação agendada.');
    await waitUntil('the destination', () => expect(select('Conversa de destino').value).toBe('conv-1'));
    expect(button('Agendar ação')).toHaveProperty('disabled', true);
    await type('Pergunta agendada', '  Há prazos hoje?  ');
    await type('Horário (cron)', ' 0 9 * * 1-5 ');
    await press('Agendar ação');
    await waitUntil('the new row', () => expect(within(list()).getByText('Há prazos hoje?')).toBeTruthy());
    const [created] = await seen(standIn, 'POST', '/jobs');
    expect(created!.body).toEqual({ conversation_id: 'conv-1', prompt: 'Há prazos hoje?', schedule: '0 9 * * 1-5' });
    expect(input('Pergunta agendada').value).toBe('');
    expect(list().textContent).toMatch(/0 9 \* \* 1-5 \(UTC\) · próxima execução \d/);

    await press('Pausar');
    await waitUntil('the paused row', () => expect(within(list()).getByText('Pausada.')).toBeTruthy());
    expect(list().textContent).not.toMatch(/próxima execução/);
    await press('Retomar');
    await waitUntil('the resumed row', () => expect(button('Pausar')).toBeTruthy());
    await press('Cancelar ação agendada');
    await waitForText('Nenhuma ação agendada.');
  });

  it('describes what happened to a paused job that waited for a confirmation and to a failed one', async () => {
    const job = (fields: object) => ({
      id: 'job-x', prompt: 'Resumo', schedule: '0 8 * * *', enabled: true, pauseReason: null, nextRunAt: '2030-01-01T08:00:00Z',
      lastRunAt: '2024-03-08T08:00:00Z', lastStatus: 'completed', lastError: null, ...fields,
    });
    await standIn.patchState({
      jobs: [
        job({ id: 'j1', enabled: false, pauseReason: 'confirmation', lastStatus: 'awaiting' }),
        job({ id: 'j2', lastStatus: 'failed', lastError: 'Conversa removida.' }),
      ],
    });
    show(<JobsPanel />, settingsRig(standIn));
    await waitForText('Pausada: a execução precisava da sua confirmação e nada foi feito.');
    const [paused, failed] = within(list()).getAllByRole('listitem');
    expect(paused!.textContent).toMatch(/: aguardando confirmação/);
    expect(paused!.textContent).not.toMatch(/próxima execução/);
    expect(failed!.textContent).toMatch(/: falhou.*Conversa removida\./);
  });

  it('keeps the list after a failed change and shows the change failure', async () => {
    await standIn.patchState({
      jobs: [{ id: 'j1', prompt: 'Resumo', schedule: '0 8 * * *', enabled: true, pauseReason: null, nextRunAt: null, lastRunAt: null, lastStatus: null, lastError: null }],
    });
    await standIn.fault({ method: 'POST', path: '/jobs/j1/pause', status: 500, code: 'internal', message: 'boom' });
    show(<JobsPanel />, settingsRig(standIn));
    await waitForText('Resumo');
    await press('Pausar');
    await waitForText('Não foi possível atualizar a ação agendada.');
    expect(within(list()).getByText('Resumo')).toBeTruthy();
    expect(button('Pausar')).toHaveProperty('disabled', false);
  });

  it('keeps creation off without a conversation', async () => {
    await standIn.patchState({ conversations: [] });
    show(<JobsPanel />, settingsRig(standIn));
    await waitForText('Nenhuma ação agendada.');
    expect(options('Conversa de destino')).toEqual(['Nenhuma conversa']);
    await type('Pergunta agendada', 'x');
    await type('Horário (cron)', '* * * * *');
    expect(button('Agendar ação')).toHaveProperty('disabled', true);
  });

  it('ends the session on an expired sign-in without an error line', async () => {
    await standIn.fault({ path: '/jobs', status: 401, code: 'unauthenticated', message: 'expired' });
    const rig = settingsRig(standIn);
    show(<JobsPanel />, rig);
    await waitUntil('the session to be expired', () => expect(rig.stores.auth.getState().expire).toHaveBeenCalled());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

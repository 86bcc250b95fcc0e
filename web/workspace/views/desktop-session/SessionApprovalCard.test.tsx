import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SessionRequest } from '../../stores/desktop-session-types';
import { SessionApprovalCard } from './SessionApprovalCard';

// Role queries over a whole card are slow in jsdom on a loaded machine; a failing one still ends well before this.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);

const request = (extra: Partial<SessionRequest> = {}): SessionRequest => ({
  requestId: 'r1',
  organizationId: 'org',
  windows: [
    { window_id: 11, app: 'Firefox', title: 'PJe', available: true },
    { window_id: 12, app: ' ', title: 'Petição.odt', available: false },
  ],
  expiresAt: '2026-01-01T10:00:00Z',
  defaults: { maxRounds: 8, durationMs: 600000 },
  status: 'pending',
  error: null,
  ...extra,
});

function show(extra: Partial<SessionRequest> = {}, onRespond = vi.fn(async () => undefined)) {
  render(<SessionApprovalCard request={request(extra)} onRespond={onRespond} />);
  return onRespond;
}

const approve = () => screen.getByRole('button', { name: 'Aprovar sessão' }) as HTMLButtonElement;
const refuse = () => screen.getByRole('button', { name: 'Recusar' }) as HTMLButtonElement;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const tick = (label: RegExp) => fireEvent.click(screen.getByRole('checkbox', { name: label }));
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });
const ROUNDS = 'Máximo de chamadas';
const FRAMES = 'Quadros de visão (capturas de pixels; opcional)';
const DOMAINS = 'Domínios permitidos (separados por vírgula; opcional)';

describe('SessionApprovalCard', () => {
  it('lists the offered windows and preselects the proposed limits', () => {
    show();
    expect(screen.getByRole('heading', { name: 'Autorização de acesso ao computador' })).toBeTruthy();
    expect(screen.getByText(/O agente pediu acesso ao seu computador\./)).toBeTruthy();
    expect(screen.getByText('Janelas concedidas (0 de 2)')).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: 'Firefox — PJe' })).toBeTruthy();
    expect(screen.getByRole('checkbox', { name: /^Janela — Petição\.odt fora da tela$/ })).toBeTruthy();
    expect((screen.getByLabelText('Duração da sessão') as HTMLSelectElement).selectedOptions[0]!.textContent).toBe('5 minutos');
    expect(field(ROUNDS).value).toBe('8');
    expect([field(FRAMES).value, field(FRAMES).placeholder]).toEqual(['', 'padrão do servidor']);
    expect((screen.getByRole('checkbox', { name: 'Ver a tela inteira' }) as HTMLInputElement).checked).toBe(false);
    expect(screen.getByText('O agente só enxerga o que você conceder.')).toBeTruthy();
    expect(approve().disabled).toBe(true);
  });

  it('a proposed number of vision frames fills the field and its placeholder', () => {
    show({ defaults: { maxRounds: 8, durationMs: 60000, visionFrames: 4 } });
    expect([field(FRAMES).value, field(FRAMES).placeholder]).toEqual(['4', '4']);
  });

  it('without offered windows it says so and cannot approve', () => {
    show({ windows: [] });
    expect(screen.getByText('Nenhuma janela listada — recuse e peça novamente com o computador aberto.')).toBeTruthy();
    expect(screen.getByText('Janelas concedidas (0 de 0)')).toBeTruthy();
    expect(approve().disabled).toBe(true);
  });

  it.each<[string, string, boolean]>([
    // calls, vision frames, approval enabled
    ['8', '', true],
    ['100', '', true],
    ['0', '', false],
    ['2.5', '', false],
    ['', '', false],
    ['8', '0', false],
    ['8', '3', true],
  ])('calls %j and frames %j: approval enabled %s', (rounds, frames, enabled) => {
    show();
    tick(/^Firefox/);
    type(ROUNDS, rounds);
    type(FRAMES, frames);
    expect(approve().disabled).toBe(!enabled);
  });

  it('approves with the windows in ticking order and every chosen limit', () => {
    const onRespond = show();
    tick(/Petição/);
    tick(/^Firefox/);
    expect(screen.getByText('Janelas concedidas (2 de 2)')).toBeTruthy();
    type(DOMAINS, 'pje.trf1.jus.br, esaj.tjsp.jus.br\ntrt2.jus.br,');
    fireEvent.change(screen.getByLabelText('Duração da sessão'), { target: { value: '1800000' } });
    type(ROUNDS, '12');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Ver a tela inteira' }));
    fireEvent.click(approve());
    expect(onRespond).toHaveBeenCalledExactlyOnceWith(true, {
      windowIds: [12, 11], domains: ['pje.trf1.jus.br', 'esaj.tjsp.jus.br', 'trt2.jus.br'], durationMs: 1800000, maxRounds: 12, fullscreen: true,
    });
  });

  it('unticking removes the window; a refusal sends only the refusal', () => {
    const onRespond = show();
    tick(/^Firefox/);
    tick(/^Firefox/);
    expect(approve().disabled).toBe(true);
    fireEvent.click(refuse());
    expect(onRespond).toHaveBeenCalledExactlyOnceWith(false, {});
  });

  it('a double click answers once; both buttons wait for the answer', async () => {
    let finish!: () => void;
    const onRespond = show({}, vi.fn(() => new Promise<undefined>((resolve) => (finish = () => resolve(undefined)))));
    tick(/^Firefox/);
    fireEvent.click(approve());
    fireEvent.click(approve());
    fireEvent.click(refuse());
    expect(onRespond).toHaveBeenCalledOnce();
    expect([approve().disabled, refuse().disabled]).toEqual([true, true]);
    await act(async () => finish());
    expect([approve().disabled, refuse().disabled]).toEqual([false, false]);
  });

  it('a pending request with an error shows it above the buttons', () => {
    show({ error: 'Serviço fora do ar.' });
    expect(screen.getByRole('alert').textContent).toBe('Serviço fora do ar.');
    expect(approve()).toBeTruthy();
  });

  it.each<[Partial<SessionRequest>, string]>([
    [{ status: 'approved' }, 'Sessão autorizada — o agente opera o computador apenas dentro do escopo concedido.'],
    [{ status: 'refused' }, 'Sessão recusada — nenhuma janela do seu computador será lida.'],
    [{ status: 'expired' }, 'O pedido de autorização expirou sem resposta — nenhuma sessão foi concedida.'],
    [{ status: 'refused', error: 'Já existe uma sessão ativa.' }, 'Já existe uma sessão ativa.'],
    [{ status: 'cancelled' as SessionRequest['status'] }, 'Pedido encerrado.'],
  ])('once settled (%o) the fields lock and the status reads', (extra, text) => {
    show(extra);
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
    const controls = [field(ROUNDS), field(FRAMES), field(DOMAINS), screen.getByLabelText('Duração da sessão'), ...screen.getAllByRole('checkbox')];
    expect(controls.map((control) => control.matches(':disabled'))).toEqual(controls.map(() => true));
  });
});

import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { DesktopSessionView, SessionControlAction } from '../../stores/desktop-session-types';
import { SessionMonitor } from './SessionMonitor';

// Role queries over a whole card are slow in jsdom on a loaded machine; a failing one still ends well before this.
vi.setConfig({ testTimeout: 20_000 });

afterEach(cleanup);

const at = (hours: number, minutes: number) => new Date(2026, 0, 5, hours, minutes).toISOString();

const view = (extra: Partial<DesktopSessionView> = {}): DesktopSessionView => ({
  uid: 'u1', sessionId: 's1', lifecycle: 'active', reason: null, roundsUsed: 2, maxRounds: 8, deadlineAt: at(14, 7), lastAction: null,
  history: [], trail: [], error: null, desktopDelivery: null, ...extra,
});

function show(extra: Partial<DesktopSessionView> = {}, props: { taskLabel?: string | null; parked?: boolean; onControl?: Mock<(action: SessionControlAction) => Promise<void>> } = {}) {
  const onControl = props.onControl ?? vi.fn(async (_action: SessionControlAction) => undefined);
  render(<SessionMonitor view={view(extra)} taskLabel={props.taskLabel ?? null} parked={props.parked ?? false} onControl={onControl} />);
  return onControl;
}

const BUTTONS = ['Pausar sessão', 'Retomar sessão', 'Assumir o controle', 'Parar tudo'];
const enabled = () => BUTTONS.map((name) => !(screen.getByRole('button', { name }) as HTMLButtonElement).disabled);

describe('SessionMonitor', () => {
  it.each<[string, string, boolean[]]>([
    // lifecycle, badge, enabled: pause, resume, take over, stop
    ['active', 'Sessão ativa', [true, false, true, true]],
    ['paused', 'Pausada pelo advogado', [false, true, true, true]],
    ['taken_over', 'Controle assumido', [false, true, false, true]],
    ['closed', 'Sessão encerrada', [false, false, false, true]],
    ['booting', 'Sessão ativa', [true, true, true, true]],
  ])('%s shows %s and its controls', (lifecycle, badge, buttons) => {
    show({ lifecycle });
    expect(screen.getByText(badge)).toBeTruthy();
    expect(enabled()).toEqual(buttons);
  });

  it('shows the heading, agent, task, parked approval, budget and vision lines', () => {
    show({ visionFrames: 10, framesUsed: 3, fullscreen: false }, { taskLabel: 'Protocolar a petição', parked: true });
    expect(screen.getByRole('heading', { name: 'Sessão ao vivo no seu computador' })).toBeTruthy();
    expect(screen.getByText('Agente: Assistente do Ilvara')).toBeTruthy();
    expect(screen.getByText('Tarefa: Protocolar a petição')).toBeTruthy();
    expect(screen.getByText('Aguardando sua aprovação')).toBeTruthy();
    expect(screen.getByText('2 de 8 chamadas · término previsto 14:07')).toBeTruthy();
    expect(screen.getByText('Visão: 3 de 10 quadros de pixels · tela inteira: não concedida')).toBeTruthy();
    expect(screen.getByText('O stop interrompe na hora: nenhuma ação nova roda depois dele.')).toBeTruthy();
  });

  it('without a task, parked approval, vision counts or deadline those parts stay out', () => {
    show({ deadlineAt: null, fullscreen: true });
    expect(screen.queryByText(/^Tarefa:/)).toBeNull();
    expect(screen.queryByText('Aguardando sua aprovação')).toBeNull();
    expect(screen.getByText('2 de 8 chamadas · término previsto —')).toBeTruthy();
    expect(screen.getByText('tela inteira: concedida')).toBeTruthy();
  });

  it('the live frame shows the planning line, then the latest action with its digest', () => {
    show();
    expect(screen.getByText('Nenhuma ação executada até agora — o agente está planejando.')).toBeTruthy();
    cleanup();
    show({ lastAction: { tool: 'computer__keyboard_type', kind: 'action', state: 'refused', digest: 'Digitou o CNJ', at: 'a1' } });
    expect(screen.getByText('Digitou texto (ação · bloqueada pelo seu controle)')).toBeTruthy();
    expect(screen.getByText('Digitou o CNJ')).toBeTruthy();
  });

  it('a running session lists the live trail, then the record so far', () => {
    show({
      trail: [{ tool: 'screen.capture', kind: 'read', state: 'error', digest: '', at: 'a2' }],
      history: [{ tool: 'session.decision', state: 'ok', decision: 'approved', tool_class: null, parameters: { approved: true }, agent: 'lawyer' }],
    });
    const rows = within(screen.getByRole('list', { name: 'Histórico de ações' })).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual(['Leu a janelaleitura · recusada pelo computador', 'Aprovou a sessãoleitura · concluída · aprovada']);
  });

  it('a closed session with a report lists the report with times and who acted', () => {
    show({
      lifecycle: 'closed',
      trail: [{ tool: 'mouse.click', kind: 'action', state: 'ok', digest: '', at: 'a3' }],
      report: [
        { tool: 'computer__mouse_click', tool_class: 'write_internal', state: 'ok', decision: null, agent: 'agent', created_at: at(9, 5) },
        { tool: 'session.control', tool_class: null, state: 'ok', decision: null, parameters: { action: 'stop' }, agent: 'lawyer', created_at: at(9, 6) },
      ],
    });
    expect(screen.queryByRole('list', { name: 'Histórico de ações' })).toBeNull();
    const rows = within(screen.getByRole('list', { name: 'Histórico de ações — registro da sessão' })).getAllByRole('listitem');
    expect(rows.map((row) => row.textContent)).toEqual(['09:05Clicouagente · ação · concluída', '09:06Parou tudoadvogado · leitura · concluída']);
  });

  it('a control error shows as an alert instead of the lost-delivery note', () => {
    show({ error: 'A ponte caiu.', desktopDelivery: 'lost' });
    expect(screen.getByRole('alert').textContent).toBe('A ponte caiu.');
    expect(screen.queryByText(/O computador não recebeu o comando/)).toBeNull();
    cleanup();
    show({ desktopDelivery: 'lost' });
    expect(screen.getByText(/^O computador não recebeu o comando — o controle já vale pela ponte/)).toBeTruthy();
  });

  it('a control in flight holds the other controls but not the stop', async () => {
    const answers: Array<() => void> = [];
    const onControl = show({}, { onControl: vi.fn(() => new Promise<void>((resolve) => void answers.push(resolve))) });
    fireEvent.click(screen.getByRole('button', { name: 'Pausar sessão' }));
    fireEvent.click(screen.getByRole('button', { name: 'Pausar sessão' }));
    expect(onControl).toHaveBeenCalledExactlyOnceWith('pause');
    expect(enabled()).toEqual([false, false, false, true]);
    fireEvent.click(screen.getByRole('button', { name: 'Parar tudo' }));
    expect(onControl).toHaveBeenLastCalledWith('stop');
    expect(enabled()).toEqual([false, false, false, false]);
    await act(async () => answers[1]!());
    expect(enabled()).toEqual([false, false, false, true]);
    await act(async () => answers[0]!());
    expect(enabled()).toEqual([true, false, true, true]);
  });
});

import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { meetingRecord } from '../../test-support/meetings-shell-fake';
import type { MeetingsFields, ModelStatus, RecorderStatus } from '../../stores/meetings-types';
import { makeTestStores, renderWithStores, type TestStores } from '../../test-support/store-spies';
import { AssistantOverlay } from './AssistantOverlay';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const MODEL: ModelStatus = { state: 'ready', bytesDone: 0, bytesTotal: 0, error: null };
const STATUS: RecorderStatus = { activeId: null, engineAvailable: true, engineError: null, model: MODEL };

function mount(meetings: Partial<MeetingsFields> = {}, overlay = { open: true, screenshare: false }): TestStores {
  const stores = makeTestStores({ workspace: { overlay }, meetings: { desktop: true, status: STATUS, ...meetings } });
  renderWithStores(<AssistantOverlay />, stores);
  return stores;
}

const dialog = () => screen.getByRole('dialog', { name: 'Assistente Ilvara' });
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('LiveMeetingPanel opening and closing', () => {
  it('is absent while closed, with the floating button instead', () => {
    const stores = mount({}, { open: false, screenshare: false });
    expect(screen.queryByRole('dialog')).toBeNull();
    const open = button('Abrir assistente Ilvara (Ctrl+Alt+Espaço)');
    expect(open.title).toBe('Assistente Ilvara · Ctrl+Alt+Espaço');
    fireEvent.click(open);
    expect(stores.actions.toggleOverlay).toHaveBeenCalledTimes(1);
    expect(stores.meetingsActions.sync).not.toHaveBeenCalled();
  });

  it('syncs each time it opens and hides the floating button', () => {
    const stores = mount({}, { open: false, screenshare: false });
    act(() => stores.workspace.setState({ overlay: { open: true, screenshare: false } }));
    expect(dialog()).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Abrir assistente/ })).toBeNull();
    act(() => stores.workspace.setState({ overlay: { open: false, screenshare: false } }));
    act(() => stores.workspace.setState({ overlay: { open: true, screenshare: false } }));
    expect(stores.meetingsActions.sync).toHaveBeenCalledTimes(2);
  });

  it.each([
    [true, true],
    [false, false],
  ])('Escape with the panel open=%s closes it: %s', (open, closes) => {
    const stores = mount({}, { open, screenshare: false });
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    window.dispatchEvent(event);
    expect(stores.actions.closeOverlay).toHaveBeenCalledTimes(closes ? 1 : 0);
    expect(event.defaultPrevented).toBe(closes);
  });

  it('has the collapse and screen-share controls, and the Linux key caps', () => {
    const stores = mount();
    fireEvent.click(button('Recolher (Esc)'));
    expect(stores.actions.closeOverlay).toHaveBeenCalledTimes(1);
    const share = button('Modo compartilhamento de tela');
    expect(share.getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(share);
    expect(stores.actions.toggleScreenshare).toHaveBeenCalledTimes(1);
    expect([...dialog().querySelectorAll('kbd')].map((cap) => cap.textContent)).toEqual(['Ctrl', 'Alt', 'Espaço', 'Esc']);
  });

  it('in screen-share mode is compact and says capture exclusion is not guaranteed', () => {
    mount({}, { open: true, screenshare: true });
    expect(button('Modo compartilhamento de tela').getAttribute('aria-pressed')).toBe('true');
    expect(dialog().className).toContain('w-[272px]');
    expect(screen.getByText(/A exclusão de captura por terceiros não é garantida/)).toBeTruthy();
    expect(dialog().querySelectorAll('kbd')).toHaveLength(0);
  });

  it('outside the desktop shell explains that nothing is recorded', () => {
    mount({ desktop: false, status: null });
    expect(screen.getByText('A captura de áudio acontece no app de desktop.')).toBeTruthy();
    expect(screen.queryByText('Verificando o gravador…')).toBeNull();
  });

  it('shows the notice', () => {
    mount({ notice: 'o gravador está indisponível' });
    expect(screen.getByRole('status').textContent).toBe('o gravador está indisponível');
  });
});

describe('LiveMeetingPanel body', () => {
  it.each<[string, Partial<MeetingsFields>, string]>([
    ['finishing wins over everything', { pendingMinutesFor: 'a', lastReadyId: 'b', status: { ...STATUS, activeId: 'a' } }, 'Finalizando a transcrição e gerando a ata…'],
    ['no status yet', { status: null }, 'Verificando o gravador…'],
    ['engine error', { status: { ...STATUS, engineAvailable: false, engineError: 'modelo ausente' } }, 'O gravador não está disponível: modelo ausente'],
    ['no engine, no error: the model card', { status: { ...STATUS, engineAvailable: false, model: { ...MODEL, state: 'absent' } } }, 'Baixar modelo de transcrição'],
    ['ready minutes', { lastReadyId: 'x', meetings: [meetingRecord({ id: 'x', title: 'Com o cliente' })] }, 'Ata pronta'],
  ])('%s', (_name, fields, text) => {
    mount(fields);
    expect(dialog().textContent).toContain(text);
  });

  it('names a finished untitled meeting and opens it in the meetings view', () => {
    const stores = mount({ lastReadyId: 'x', meetings: [meetingRecord({ id: 'x', title: '' })] });
    expect(screen.getByText('Reunião sem título')).toBeTruthy();
    fireEvent.click(button(/Ver em Reuniões/));
    expect(stores.meetingsActions.selectMeeting).toHaveBeenCalledWith('x');
    expect(stores.meetingsActions.clearFinished).toHaveBeenCalledTimes(1);
    expect(stores.actions.closeOverlay).toHaveBeenCalledTimes(1);
    expect(stores.actions.navigate).toHaveBeenCalledWith({ kind: 'view', view: 'reunioes' });
  });

  it.each([
    [true, ''],
    [false, 'Acordo'],
  ])('starts a capture with the typed title; started %s leaves the input %j', async (started, left) => {
    const stores = mount();
    stores.meetingsActions.start.mockResolvedValue(started);
    const input = screen.getByLabelText('Título da reunião') as HTMLInputElement;
    expect(input.placeholder).toBe('Título da reunião (opcional)');
    fireEvent.change(input, { target: { value: 'Acordo' } });
    await act(async () => fireEvent.click(button(/Iniciar captura/)));
    expect(stores.meetingsActions.start).toHaveBeenCalledWith('Acordo');
    expect(input.value).toBe(left);
  });

  it.each<[MeetingsFields['busy'], string]>([
    ['start', 'Iniciando…'],
    ['modelo', 'Iniciar captura'],
  ])('while busy with %s the start button reads %s and is disabled', (busy, label) => {
    mount({ busy });
    expect(button(label).disabled).toBe(true);
  });

  it('follows a recording: clock, microphone-only badge, lines and the stop button', () => {
    vi.useFakeTimers({ now: Date.parse('2025-03-04T14:05:14Z'), toFake: ['setInterval', 'clearInterval', 'Date'] });
    const running = meetingRecord({ id: 'r', status: 'recording', startedAt: '2025-03-04T14:05:09Z', systemAudioMissing: true });
    const stores = mount({ status: { ...STATUS, activeId: 'r' }, meetings: [running] });
    expect(screen.getByLabelText('Tempo de gravação').textContent).toBe('00:05');
    act(() => vi.advanceTimersByTime(2000));
    expect(screen.getByLabelText('Tempo de gravação').textContent).toBe('00:07');
    expect(screen.getByText('só microfone').getAttribute('title')).toBe('O áudio do sistema não foi capturado; apenas o microfone está sendo gravado.');
    expect(screen.getByText('Ouvindo… a transcrição aparece aqui.')).toBeTruthy();
    act(() =>
      stores.meetings.setState({
        liveLines: [
          { id: 1, tMs: 61_000, text: 'Bom dia', final: true, speaker: 'Dra. Ana', uncertain: true },
          { id: 2, tMs: 63_000, text: 'e então', final: false },
          { id: 3, tMs: 64_000, text: 'sim', final: true, speaker: 'remoto', uncertain: false },
        ],
      }),
    );
    const lines = [...screen.getByLabelText('Transcrição ao vivo').querySelectorAll('p')];
    expect(lines.map((line) => [line.textContent, line.className.includes('italic')])).toEqual([
      ['[01:01] Dra. Ana: ≈ Bom dia', false],
      ['e então', true],
      ['[01:04] Remoto (sistema): sim', false],
    ]);
    fireEvent.click(button(/Encerrar e gerar ata/));
    expect(stores.meetingsActions.stop).toHaveBeenCalledTimes(1);
    act(() => stores.meetings.setState({ busy: 'stop' }));
    expect(button(/Encerrar e gerar ata/).disabled).toBe(true);
  });

  it('counts from zero when the running meeting is not listed', () => {
    mount({ status: { ...STATUS, activeId: 'unlisted' }, meetings: [] });
    expect(screen.getByLabelText('Tempo de gravação').textContent).toBe('00:00');
    expect(screen.queryByText('só microfone')).toBeNull();
  });
});

describe('ModelDownloadCard in the panel', () => {
  const noEngine = (model: ModelStatus): Partial<MeetingsFields> => ({ status: { ...STATUS, engineAvailable: false, model }, model: null });

  it.each<[string, ModelStatus, string, string]>([
    ['known total', { state: 'downloading', bytesDone: 445_000_000, bytesTotal: 890_000_000, error: null }, '445 MB de 890 MB', '50%'],
    ['unknown total', { state: 'downloading', bytesDone: 1_250_000, bytesTotal: 0, error: null }, '1.3 MB', '8%'],
    ['past the total', { state: 'downloading', bytesDone: 20, bytesTotal: 10, error: null }, '0 MB de 0 MB', '100%'],
  ])('downloading with a %s', (_name, model, text, width) => {
    mount(noEngine(model));
    expect(screen.getByText('Baixando o modelo de transcrição…')).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect((screen.getByRole('progressbar').firstElementChild as HTMLElement).style.width).toBe(width);
  });

  it('prefers the store model to the status model, and offers the retry after a failure', () => {
    const stores = mount({ ...noEngine({ ...MODEL, state: 'absent' }), model: { ...MODEL, state: 'error', error: null } });
    expect(screen.getByText('O download do modelo falhou: erro desconhecido — ele retoma de onde parou.')).toBeTruthy();
    fireEvent.click(button('Tentar de novo'));
    expect(stores.meetingsActions.provisionModel).toHaveBeenCalledTimes(1);
    act(() => stores.meetings.setState({ busy: 'modelo' }));
    expect(button('Tentar de novo').disabled).toBe(true);
  });

  it('offers the download of an absent model, disabled while busy', () => {
    mount({ ...noEngine({ ...MODEL, state: 'absent' }), busy: 'start' });
    expect(screen.getByText(/Ele roda offline — o áudio nunca sai do seu computador\./)).toBeTruthy();
    expect(button(/Baixar modelo de transcrição/).disabled).toBe(true);
  });
});

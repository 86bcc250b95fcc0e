import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { meetingRecord, segment } from '../../test-support/meetings-shell-fake';
import type { MeetingDetail, MeetingsFields, ModelStatus, RecorderStatus } from '../../stores/meetings-types';
import { makeTestStores, renderWithStores, type TestStores } from '../../test-support/store-spies';
import { MeetingsView } from './MeetingsView';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const MODEL: ModelStatus = { state: 'ready', bytesDone: 0, bytesTotal: 0, error: null };
const STATUS: RecorderStatus = { activeId: null, engineAvailable: true, engineError: null, model: MODEL };
const MINUTES = { version: 2, markdown: '# Ata', createdAt: '2025-03-04T15:00:00Z', edited: false };

function detailOf(fields: Parameters<typeof meetingRecord>[0] = {}, more: Partial<MeetingDetail> = {}): MeetingDetail {
  const meeting = meetingRecord({ id: 'm-1', durationMs: 75_000, ...fields });
  return {
    meeting,
    segments: [segment('m-1', 1, { text: 'Bom dia' }), segment('m-1', 2, { speakerKey: 'remoto', uncertain: true, text: 'Olá' })],
    speakers: {},
    minutes: MINUTES,
    ...more,
  };
}

function mount(meetings: Partial<MeetingsFields> = {}): TestStores {
  const stores = makeTestStores({ meetings: { desktop: true, status: STATUS, ...meetings } });
  renderWithStores(<MeetingsView />, stores);
  return stores;
}

function open(detail: MeetingDetail = detailOf(), fields: Partial<MeetingsFields> = {}): TestStores {
  return mount({ meetings: [detail.meeting], selectedId: detail.meeting.id, detail, ...fields });
}

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const editor = () => screen.getByLabelText('Texto da ata') as HTMLTextAreaElement;

describe('MeetingsView outside the desktop shell', () => {
  it('shows only the desktop-only message and asks nothing', () => {
    const stores = mount({ desktop: false, status: null });
    expect(screen.getByText('Reuniões é uma capacidade do app de desktop')).toBeTruthy();
    expect(screen.queryByText('Gravar reunião')).toBeNull();
    expect(stores.meetingsActions.sync).not.toHaveBeenCalled();
    expect(stores.meetingsActions.loadCases).not.toHaveBeenCalled();
  });
});

describe('MeetingsView left column', () => {
  it('syncs and reads the cases once, and reloads the open meeting on each refresh and selection', () => {
    const stores = mount({ selectedId: 'a' });
    expect(stores.meetingsActions.sync).toHaveBeenCalledTimes(1);
    expect(stores.meetingsActions.loadCases).toHaveBeenCalledTimes(1);
    expect(stores.meetingsActions.loadDetail).toHaveBeenCalledTimes(1);
    act(() => stores.meetings.setState({ listVersion: 4 }));
    act(() => stores.meetings.setState({ selectedId: 'b' }));
    expect(stores.meetingsActions.loadDetail).toHaveBeenCalledTimes(3);
    expect(stores.meetingsActions.sync).toHaveBeenCalledTimes(1);
  });

  it('lists meetings newest first by title or start, with status, duration and microphone-only', () => {
    const stores = mount({
      meetings: [
        meetingRecord({ id: 'a', title: '', durationMs: 75_000, systemAudioMissing: true }),
        meetingRecord({ id: 'b', title: 'Cliente', status: 'recovered' }),
      ],
      selectedId: 'b',
    });
    const rows = within(screen.getByRole('list', { name: 'Reuniões gravadas' })).getAllByRole('button');
    expect(rows.map((row) => row.textContent)).toEqual(['2025-03-04 14:05pronta · 01:15 · só microfone', 'Clienterecuperada']);
    expect(rows.map((row) => row.getAttribute('aria-current'))).toEqual([null, 'true']);
    fireEvent.click(rows[0]!);
    expect(stores.meetingsActions.selectMeeting).toHaveBeenCalledWith('a');
  });

  it('says when nothing was recorded and asks for a selection', () => {
    mount();
    expect(screen.getByText('Nenhuma reunião gravada ainda.')).toBeTruthy();
    expect(screen.getByText('Selecione uma reunião')).toBeTruthy();
  });

  it.each<[string, ModelStatus | null, string | null, string | null]>([
    ['unknown', null, null, null],
    ['ready', MODEL, null, null],
    ['absent', { ...MODEL, state: 'absent' }, 'O modelo local de transcrição (Parakeet pt-BR, ~890 MB) ainda não está nesta máquina.', 'Baixar modelo agora'],
    ['failed', { ...MODEL, state: 'error', error: 'sem rede' }, 'O download do modelo falhou: sem rede — ele retoma de onde parou.', 'Tentar de novo'],
    ['downloading', { state: 'downloading', bytesDone: 445_000_000, bytesTotal: 890_000_000, error: null }, 'Baixando o modelo local… 445 MB de 890 MB', null],
  ])('model %s', (_name, model, text, action) => {
    const stores = mount({ model });
    if (text !== null) expect(screen.getByText(text)).toBeTruthy();
    else expect(screen.queryByText(/modelo local|download do modelo/)).toBeNull();
    if (action !== null) {
      fireEvent.click(button(action));
      expect(stores.meetingsActions.provisionModel).toHaveBeenCalledTimes(1);
      act(() => stores.meetings.setState({ action: 'renomear' }));
      expect(button(action).disabled).toBe(true);
    }
  });

  it.each([
    [true, ''],
    [false, 'Acordo'],
  ])('records with the typed title; started %s leaves the input %j', async (started, left) => {
    const stores = mount();
    stores.meetingsActions.start.mockResolvedValue(started);
    const input = screen.getByPlaceholderText('Título da reunião') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'Acordo' } });
    await act(async () => fireEvent.click(button(/Gravar reunião/)));
    expect(stores.meetingsActions.start).toHaveBeenCalledWith('Acordo');
    expect(input.value).toBe(left);
  });

  it.each<[string, Partial<MeetingsFields>, string | null]>([
    ['the engine unavailable, with its text', { status: { ...STATUS, engineAvailable: false, engineError: 'sem modelo' } }, 'sem modelo'],
    ['the engine unavailable, without a text', { status: { ...STATUS, engineAvailable: false } }, 'motor de transcrição indisponível'],
    ['a store operation running', { busy: 'modelo' }, null],
    ['a view operation running', { action: 'associar' }, null],
  ])('cannot record with %s', (_name, fields, note) => {
    mount(fields);
    expect(button(/Gravar reunião/).disabled).toBe(true);
    if (note !== null) expect(screen.getByText(note)).toBeTruthy();
  });

  it('while recording offers the stop and shows the live lines', () => {
    const stores = mount({
      status: { ...STATUS, activeId: 'r' },
      liveLines: [
        { id: 1, tMs: 61_000, text: 'Bom dia', final: true, speaker: 'eu', uncertain: true },
        { id: 2, tMs: 62_000, text: 'ouvindo', final: false },
        { id: 3, tMs: 63_000, text: 'certo', final: true, speaker: 'Dra. Ana', uncertain: false },
      ],
    });
    expect(screen.queryByText('Gravar reunião')).toBeNull();
    fireEvent.click(button(/Encerrar gravação/));
    expect(stores.meetingsActions.stop).toHaveBeenCalledTimes(1);
    const live = screen.getByRole('region', { name: 'Gravação em andamento' });
    expect(live.textContent).toContain('Gravando — a transcrição chega conforme as frases fecham');
    expect([...live.querySelectorAll('p')].slice(1).map((p) => p.textContent)).toEqual([
      '01:01Eu (microfone): ≈ Bom dia',
      '01:02ouvindo',
      '01:03Dra. Ana: certo',
    ]);
    act(() => stores.meetings.setState({ busy: 'stop' }));
    expect(button(/Encerrar gravação/).disabled).toBe(true);
  });

  it('shows the store notice', () => {
    mount({ notice: 'encerre a gravação antes de apagar a reunião' });
    expect(screen.getByRole('alert').textContent).toBe('encerre a gravação antes de apagar a reunião');
  });
});

describe('MeetingsView selected meeting', () => {
  it('waits for the detail of the selected meeting, not another one', () => {
    mount({ selectedId: 'other', detail: detailOf() });
    expect(screen.queryByRole('region', { name: 'Transcrição' })).toBeNull();
    expect(screen.queryByText('Selecione uma reunião')).toBeNull();
  });

  it.each<[string, string, boolean]>([
    ['error', 'erro', false],
    ['recovered', 'recuperada', true],
  ])('a meeting in %s shows the player: %s', (status, _label, player) => {
    open(detailOf({ status }));
    const audio = screen.queryByLabelText('Áudio da reunião') as HTMLAudioElement | null;
    expect(audio !== null).toBe(player);
    if (audio !== null) expect(audio.getAttribute('src')).toBe('http://127.0.0.1:9/audio//data/meetings/audio/m-1.wav');
    expect(screen.queryByText('Esta reunião falhou ao gravar; nenhum artefato foi produzido.') === null).toBe(player);
  });

  it('gives the player the recording once it is final, and the same player loads it again when its length changes', () => {
    const load = vi.spyOn(HTMLMediaElement.prototype, 'load').mockImplementation(() => undefined);
    const stores = open(detailOf({ status: 'recording', durationMs: 0 }));
    const audio = screen.getByLabelText('Áudio da reunião') as HTMLAudioElement;
    const step = (fields: Parameters<typeof meetingRecord>[0]) => act(() => stores.meetings.setState({ detail: detailOf(fields) }));
    expect(audio.hasAttribute('src')).toBe(false);

    step({ status: 'processing', durationMs: 5000 });
    expect(audio.getAttribute('src')).toBe('http://127.0.0.1:9/audio//data/meetings/audio/m-1.wav');
    expect(load).not.toHaveBeenCalled();
    step({ status: 'ready', durationMs: 5000 });
    expect(load).not.toHaveBeenCalled();
    step({ status: 'ready', durationMs: 5210 });
    expect(load).toHaveBeenCalledTimes(1);
    expect(screen.getByLabelText('Áudio da reunião')).toBe(audio);
  });

  it('moves the player to a segment and starts it; a refused playback is ignored', () => {
    const play = vi.spyOn(HTMLMediaElement.prototype, 'play').mockRejectedValue(new Error('not allowed'));
    open();
    fireEvent.click(button('00:02'));
    expect((screen.getByLabelText('Áudio da reunião') as HTMLAudioElement).currentTime).toBe(2);
    expect(play).toHaveBeenCalledTimes(1);
  });

  it('draws only the first rows of a long transcript', () => {
    const segments = Array.from({ length: 2000 }, (_, i) => segment('m-1', i + 1));
    open(detailOf({}, { segments }));
    const rows = within(screen.getByRole('list', { name: 'Linhas da transcrição' })).getAllByRole('listitem');
    expect(rows.length).toBeLessThan(100);
    expect(rows[0]!.getAttribute('aria-setsize')).toBe('2000');
    expect(rows[0]!.textContent).toBe('00:01Eu (microfone): frase 1');
  });

  it('lists speakers in order of appearance and renames one', async () => {
    const stores = open(detailOf({}, { speakers: { remoto: 'Cliente' } }));
    const section = screen.getByRole('region', { name: 'Falantes' });
    expect([...section.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['Eu (microfone)', 'Cliente']);
    const input = screen.getByLabelText('Novo nome de Cliente') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '  Sr. Silva ' } });
    await act(async () => fireEvent.click(within(section).getAllByRole('button', { name: 'Renomear falante' })[1]!));
    expect(stores.meetingsActions.renameSpeaker).toHaveBeenCalledWith('m-1', 'remoto', 'Sr. Silva');
    expect(input.value).toBe('');
    fireEvent.click(within(section).getAllByRole('button', { name: 'Renomear falante' })[0]!);
    expect(stores.meetingsActions.renameSpeaker).toHaveBeenCalledTimes(1);
  });

  it('says when there are no speakers and nothing transcribed', () => {
    open(detailOf({}, { segments: [], minutes: null }));
    expect(screen.getByText('Sem falantes ainda.')).toBeTruthy();
    expect(screen.getByText('Nada transcrito (ainda, ou nada dito).')).toBeTruthy();
    expect(button(/Baixar transcrição/).disabled).toBe(true);
    expect(button('Gerar ata').disabled).toBe(true);
  });

  it('downloads the transcript', () => {
    const stores = open();
    fireEvent.click(button(/Baixar transcrição/));
    expect(stores.meetingsActions.downloadTranscript).toHaveBeenCalledWith('m-1');
    expect(screen.getByRole('region', { name: 'Transcrição' }).textContent).toContain('Remoto (sistema): ≈ Olá');
  });
});

describe('MeetingsView minutes', () => {
  it.each<[string, MeetingDetail['minutes'], string]>([
    ['none', null, 'Ata'],
    ['generated', MINUTES, 'Ata · v2'],
    ['edited', { ...MINUTES, version: 3, edited: true }, 'Ata · v3 (editada)'],
  ])('heading with %s minutes', (_name, minutes, heading) => {
    open(detailOf({}, { minutes }));
    expect(screen.getByRole('region', { name: 'Ata' }).querySelector('h3')!.textContent).toBe(heading);
  });

  it.each<[string, Partial<MeetingsFields>, MeetingDetail['minutes'], string, boolean]>([
    ['no minutes', {}, null, 'Gerar ata', false],
    ['minutes', {}, MINUTES, 'Regerar ata', false],
    ['this meeting generating', { minutesInFlight: ['m-1'] }, null, 'Gerando…', true],
    ['another meeting generating', { minutesInFlight: ['x'] }, null, 'Gerar ata', false],
    ['a view operation running', { action: 'apagar' }, MINUTES, 'Regerar ata', true],
  ])('generate button with %s', (_name, fields, minutes, label, disabled) => {
    const stores = open(detailOf({}, { minutes }), fields);
    expect(button(label).disabled).toBe(disabled);
    fireEvent.click(button(label));
    expect(stores.meetingsActions.generateMinutes.mock.calls).toEqual(disabled ? [] : [['m-1']]);
  });

  it('explains the minutes before they exist', () => {
    const stores = open(detailOf({}, { minutes: null }));
    expect(screen.getByText('A ata resume a transcrição em tópicos, decisões e ações.')).toBeTruthy();
    expect(screen.queryByLabelText('Texto da ata')).toBeNull();
    act(() => stores.meetings.setState({ minutesInFlight: ['m-1'] }));
    expect(screen.getByText('Gerando a ata a partir da transcrição…')).toBeTruthy();
    expect(button('Exportar DOCX').disabled).toBe(true);
    expect(button('Exportar Markdown').disabled).toBe(false);
  });

  it('edits, saves and exports the edited text', () => {
    const stores = open();
    expect(editor().value).toBe('# Ata');
    expect(screen.queryByText('Salvar edição da ata')).toBeNull();
    fireEvent.change(editor(), { target: { value: '# Ata revista' } });
    fireEvent.click(button('Salvar edição da ata'));
    expect(stores.meetingsActions.saveMinutesEdit).toHaveBeenCalledWith('m-1', '# Ata revista');
    for (const [name, format] of [['Exportar Markdown', 'md'], ['Exportar DOCX', 'docx'], ['Exportar PDF', 'pdf']] as const) {
      fireEvent.click(button(name));
      expect(stores.meetingsActions.exportMinutes).toHaveBeenLastCalledWith('m-1', '# Ata revista', format);
    }
    act(() => stores.meetings.setState({ action: 'exportar pdf' }));
    expect([button('Salvar edição da ata'), button('Exportar DOCX'), button('Exportar PDF')].map((b) => b.disabled)).toEqual([true, true, true]);
    expect(button('Exportar Markdown').disabled).toBe(false);
  });

  it('keeps an edited text across a reload of the same version, and takes a new version', () => {
    const stores = open();
    fireEvent.change(editor(), { target: { value: 'rascunho' } });
    act(() => stores.meetings.setState({ detail: detailOf({}, { speakers: { eu: 'Dra. Ana' } }) }));
    expect(editor().value).toBe('rascunho');
    act(() => stores.meetings.setState({ detail: detailOf({}, { minutes: { ...MINUTES, version: 3, markdown: '# Nova' } }) }));
    expect(editor().value).toBe('# Nova');
  });

  it('previews the Markdown as text: raw HTML stays literal', () => {
    open(detailOf({}, { minutes: { ...MINUTES, markdown: '# Título\n\n<b>negrito</b>' } }));
    fireEvent.click(screen.getByRole('tab', { name: 'Visualizar' }));
    const section = screen.getByRole('region', { name: 'Ata' });
    expect(within(section).getByRole('heading', { name: 'Título' })).toBeTruthy();
    expect(section.querySelector('b')).toBeNull();
    expect(section.textContent).toContain('<b>negrito</b>');
  });
});

describe('MeetingsView case and removal', () => {
  const CASES = [
    { id: 'c1', title: 'Caso piloto', cnj: null, createdAt: '', archivedAt: null, process: null },
    { id: 'c2', title: null, cnj: '0000832', createdAt: '', archivedAt: null, process: null },
    { id: 'c3', title: null, cnj: null, createdAt: '', archivedAt: null, process: null },
  ];

  it('offers no case and each case by title, number or id, and associates the choice', () => {
    const stores = open(detailOf(), { cases: CASES });
    const select = screen.getByLabelText('Caso da reunião') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Sem caso (fora da memória)', 'Caso piloto', '0000832', 'c3']);
    fireEvent.change(select, { target: { value: 'c2' } });
    expect(screen.queryByText('Ingerir na memória do caso')).toBeNull();
    fireEvent.click(button('Associar'));
    expect(stores.meetingsActions.setCase).toHaveBeenCalledWith('m-1', 'c2');
    fireEvent.change(select, { target: { value: '' } });
    fireEvent.click(button('Associar'));
    expect(stores.meetingsActions.setCase).toHaveBeenLastCalledWith('m-1', null);
  });

  it.each<[string, Parameters<typeof meetingRecord>[0], MeetingDetail['minutes'], string | null]>([
    ['no stored case', { caseId: null }, MINUTES, null],
    ['a case without minutes', { caseId: 'c1' }, null, null],
    ['a case and minutes', { caseId: 'c1' }, MINUTES, 'Ingerir na memória do caso'],
    ['minutes already filed', { caseId: 'c1', ingestedDocumentId: 'd' }, MINUTES, 'ata na memória do caso ✓'],
  ])('filing with %s', (_name, fields, minutes, text) => {
    open(detailOf(fields, { minutes }), { cases: CASES });
    const shown = screen.queryByText(/memória do caso/);
    expect(shown?.textContent ?? null).toBe(text);
  });

  it('files the minutes, reading "Ingerindo…" and disabled while it runs', () => {
    const stores = open(detailOf({ caseId: 'c1' }), { cases: CASES });
    fireEvent.click(button(/Ingerir na memória do caso/));
    expect(stores.meetingsActions.fileMinutesIntoCase).toHaveBeenCalledWith('m-1');
    act(() => stores.meetings.setState({ action: 'memória' }));
    expect(button(/Ingerindo…/).disabled).toBe(true);
    expect(button('Associar').disabled).toBe(true);
  });

  it.each([
    [false, 0],
    [true, 1],
  ])('deletes only after consent (%s)', (consent, calls) => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(consent);
    const stores = open();
    fireEvent.click(button('Apagar reunião'));
    expect(confirm).toHaveBeenCalledWith(
      'Apagar a reunião, o áudio local e a ata? A ingestão anterior permanece nos documentos do caso até ser apagada lá.',
    );
    expect(stores.meetingsActions.deleteMeeting).toHaveBeenCalledTimes(calls);
  });

  it('disables removal while an operation runs', () => {
    open(detailOf(), { busy: 'start' });
    expect(button('Apagar reunião').disabled).toBe(true);
  });
});

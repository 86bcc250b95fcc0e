// The meetings store over an in-memory shell that speaks the real meeting commands and events.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../shared/api/error';
import type { MinutesRequest, StoredDocument } from '../../shared/api';
import { FakeShell, meetingRecord, segment } from '../test-support/meetings-shell-fake';
import { createMeetingsStore, type MeetingsStore } from './meetings-store';
import { NO_SPEECH_NOTICE } from './meetings-text';
import type { MeetingsState, ModelStatus } from './meetings-types';

afterEach(() => vi.useRealTimers());

function rig({ desktop = true } = {}) {
  const shell = new FakeShell();
  const minutes = vi.fn(async (request: MinutesRequest) => ({ minutesMarkdown: `# Ata de ${request.meetingId}` }));
  const api = {
    generateMeetingMinutes: minutes,
    exportMeetingMinutes: vi.fn(async () => ({ base64: btoa('PDF!'), mime: 'application/pdf' })),
    listCases: vi.fn(async () => []),
  };
  const upload = { upload: vi.fn(async () => ({ id: 'doc-1' }) as StoredDocument) };
  const expire = vi.fn();
  const saved: Array<{ name: string; blob: Blob }> = [];
  const store = createMeetingsStore({ desktop, shell, api, upload, expire, saveFile: (blob, name) => saved.push({ blob, name }) });
  return { shell, store, api, minutes, upload, expire, saved };
}

const state = (store: MeetingsStore) => store.getState();
const settle = (check: () => void) => vi.waitFor(check, { timeout: 2000, interval: 5 });

// Every distinct value one field took.
function history<T>(store: MeetingsStore, read: (s: MeetingsState) => T): T[] {
  const seen: T[] = [read(store.getState())];
  store.subscribe((s) => {
    if (JSON.stringify(read(s)) !== JSON.stringify(seen.at(-1))) seen.push(read(s));
  });
  return seen;
}

async function recording(r: ReturnType<typeof rig>, title = 'Reunião') {
  await state(r.store).sync();
  await state(r.store).start(title);
  return state(r.store).selectedId!;
}

describe('sync and refresh', () => {
  it('outside the desktop shell sends nothing and listens to nothing', async () => {
    const r = rig({ desktop: false });
    await state(r.store).sync();
    await state(r.store).refresh();
    expect(r.shell.calls).toEqual([]);
    expect(r.shell.listenerCount('meetings://state')).toBe(0);
    expect(state(r.store).status).toBeNull();
  });

  it('registers each listener once however often it syncs, and refreshes each time', async () => {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'a' }));
    await state(r.store).sync();
    await state(r.store).sync();
    for (const event of ['meetings://partial', 'meetings://utterance', 'meetings://state', 'meetings://model-progress']) {
      expect(r.shell.listenerCount(event)).toBe(1);
    }
    expect(r.shell.count('meetings_list')).toBe(2);
    expect(state(r.store).meetings.map((m) => m.id)).toEqual(['a']);
    expect(state(r.store).listVersion).toBe(2);
  });

  it('a failed refresh shows the shell text and keeps what it had', async () => {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'a' }));
    await state(r.store).refresh();
    r.shell.failures.set('meetings_status', 'o gravador está indisponível');
    await state(r.store).refresh();
    expect(state(r.store)).toMatchObject({ notice: 'o gravador está indisponível', listVersion: 1 });
    expect(state(r.store).meetings).toHaveLength(1);
  });

  it('only the newest of overlapping refreshes is applied', async () => {
    const r = rig();
    r.shell.hold('meetings_list');
    const older = state(r.store).refresh();
    const newer = state(r.store).refresh();
    r.shell.release('meetings_list');
    await Promise.all([older, newer]);
    expect(state(r.store).listVersion).toBe(1);
  });

  it('an older refresh that answers after a newer one started is dropped', async () => {
    const r = rig();
    r.shell.hold('meetings_list');
    r.shell.failures.set('meetings_list', 'falha antiga');
    const older = state(r.store).refresh();
    const newer = state(r.store).refresh();
    r.shell.release('meetings_list');
    await Promise.all([older, newer]);
    expect(state(r.store)).toMatchObject({ notice: null, listVersion: 1 });
  });

  const downloading: ModelStatus = { state: 'downloading', bytesDone: 10, bytesTotal: 100, error: null };
  it.each<[string, ModelStatus | null, ModelStatus['state'], ModelStatus['state']]>([
    ['nothing known takes the fresh model', null, 'absent', 'absent'],
    ['downloading survives a fresh "downloading"', downloading, 'downloading', 'downloading'],
    ['downloading survives a fresh "error"', downloading, 'error', 'downloading'],
    ['downloading gives way to "ready"', downloading, 'ready', 'ready'],
    ['an error gives way to a fresh "downloading"', { ...downloading, state: 'error' }, 'downloading', 'downloading'],
  ])('%s', async (_name, current, fresh, expected) => {
    const r = rig();
    r.store.setState({ model: current });
    r.shell.model = { state: fresh, bytesDone: 0, bytesTotal: 0, error: null };
    await state(r.store).refresh();
    expect(state(r.store).model?.state).toBe(expected);
    if (expected === 'downloading' && fresh !== 'downloading') expect(state(r.store).model?.bytesDone).toBe(10);
  });

  it('a model event that arrives during a refresh wins over the refresh answer', async () => {
    const r = rig();
    await state(r.store).sync();
    r.shell.model = { state: 'downloading', bytesDone: 0, bytesTotal: 0, error: null };
    r.shell.hold('meetings_status');
    const refreshing = state(r.store).refresh();
    r.shell.emit('meetings://model-progress', { state: 'error', bytesDone: 5, bytesTotal: 9, error: 'rede caiu' });
    r.shell.release('meetings_status');
    await refreshing;
    expect(state(r.store).model).toEqual({ state: 'error', bytesDone: 5, bytesTotal: 9, error: 'rede caiu' });
  });
});

describe('provisionModel', () => {
  it('takes the answer, and a fresh "error" event over a stale "downloading" answer', async () => {
    const r = rig();
    await state(r.store).sync();
    r.shell.model = { state: 'absent', bytesDone: 0, bytesTotal: 0, error: null };
    await state(r.store).provisionModel();
    expect(state(r.store).model?.state).toBe('downloading');

    r.shell.hold('meetings_model_provision');
    const again = state(r.store).provisionModel();
    expect(state(r.store).busy).toBe('modelo');
    r.shell.emit('meetings://model-progress', { state: 'error', bytesDone: 0, bytesTotal: 0, error: 'sem rede' });
    r.shell.release('meetings_model_provision');
    await again;
    expect(state(r.store)).toMatchObject({ busy: null, model: { state: 'error', error: 'sem rede' } });
  });

  it('is ignored while another operation runs, and a failure becomes the notice', async () => {
    const r = rig();
    r.store.setState({ busy: 'stop' });
    await state(r.store).provisionModel();
    expect(r.shell.count('meetings_model_provision')).toBe(0);
    r.store.setState({ busy: null });
    r.shell.failures.set('meetings_model_provision', 'não foi possível iniciar o baixador do modelo: disco cheio');
    await state(r.store).provisionModel();
    expect(state(r.store)).toMatchObject({ busy: null, notice: 'não foi possível iniciar o baixador do modelo: disco cheio' });
  });
});

describe('start and the live lines', () => {
  it.each([
    ['  Cliente  ', 'Cliente'],
    ['   ', null],
  ])('starts with the title %j as %j and follows the new meeting', async (title, sent) => {
    const r = rig();
    r.store.setState({ liveLines: [{ id: 1, tMs: 1, text: 'velha', final: false }], lastReadyId: 'old', notice: 'x' });
    const busy = history(r.store, (s) => s.busy);
    await state(r.store).start(title);
    expect(r.shell.calls.find((c) => c.command === 'meetings_start')?.args).toEqual({ title: sent });
    expect(state(r.store)).toMatchObject({ selectedId: 'rec-1', liveMeetingId: 'rec-1', liveLines: [], lastReadyId: null, notice: null });
    expect(state(r.store).status?.activeId).toBe('rec-1');
    expect(busy).toEqual([null, 'start', null]);
  });

  it('shows the refusal verbatim and sends nothing while busy', async () => {
    const r = rig();
    r.shell.activeId = 'other';
    await state(r.store).start('x');
    expect(state(r.store).notice).toBe('já existe uma gravação em andamento (other); encerre-a antes de iniciar outra');
    r.store.setState({ busy: 'modelo' });
    await state(r.store).start('y');
    expect(r.shell.count('meetings_start')).toBe(1);
  });

  it('appends partials and utterances and keeps the newest 200 of 250, each line keeping its id', async () => {
    const r = rig();
    const id = await recording(r);
    r.shell.emit('meetings://partial', { meetingId: id, tMs: 2000, text: 'ouvindo' });
    r.shell.emit('meetings://utterance', { meetingId: id, tStartMs: 1500, tEndMs: 3000, speakerKey: 'Dra. Ana', uncertain: true, text: 'Bom dia' });
    expect(state(r.store).liveLines).toEqual([
      { id: expect.any(Number), tMs: 2000, text: 'ouvindo', final: false },
      { id: expect.any(Number), tMs: 1500, text: 'Bom dia', final: true, speaker: 'Dra. Ana', uncertain: true },
    ]);
    for (let n = 0; n < 247; n += 1) r.shell.emit('meetings://partial', { meetingId: id, tMs: n, text: `p${n}` });
    const before = state(r.store).liveLines;
    r.shell.emit('meetings://partial', { meetingId: id, tMs: 247, text: 'p247' });
    const lines = state(r.store).liveLines;
    expect(lines).toHaveLength(200);
    expect(lines[0]!.text).toBe('p48');
    expect(lines.at(-1)!.text).toBe('p247');
    // The kept lines are the same lines, and no two share an id.
    expect(lines.slice(0, -1)).toEqual(before.slice(1));
    expect(new Set(lines.map((line) => line.id)).size).toBe(200);
  });

  it('drops the lines of a recorder still finishing once the next meeting started', async () => {
    const r = rig();
    const first = await recording(r, 'primeira');
    await state(r.store).stop();
    const second = await recording(r, 'segunda');
    r.shell.emit('meetings://utterance', { meetingId: first, tStartMs: 9000, tEndMs: 9500, speakerKey: 'eu', uncertain: false, text: 'atrasada' });
    r.shell.emit('meetings://partial', { meetingId: second, tMs: 100, text: 'nova' });
    expect(state(r.store).liveLines.map((l) => l.text)).toEqual(['nova']);
  });

  it('follows a recording that the status reports (started before this page)', async () => {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'running', status: 'recording' }));
    r.shell.activeId = 'running';
    await state(r.store).sync();
    r.shell.emit('meetings://partial', { meetingId: 'running', tMs: 1, text: 'oi' });
    expect(state(r.store).liveLines).toHaveLength(1);
  });
});

describe('stop and the automatic minutes', () => {
  it('with nothing recording clears the wait and says nothing', async () => {
    const r = rig();
    await state(r.store).sync();
    r.store.setState({ status: { ...state(r.store).status!, activeId: 'ghost' } });
    await state(r.store).stop();
    expect(state(r.store)).toMatchObject({ pendingMinutesFor: null, notice: null, busy: null });
  });

  it.each([
    ['the state event before the stop answer', true],
    ['the stop answer before the state event', false],
  ])('%s: exactly one minutes request, saved and announced', async (_name, stateFirst) => {
    const r = rig();
    const id = await recording(r);
    r.shell.stateBeforeStopAnswer = stateFirst;
    r.shell.nextSegments = [segment(id, 1, { speakerKey: 'remoto', text: 'Olá' }), segment(id, 2, { uncertain: true })];
    const pending = history(r.store, (s) => s.pendingMinutesFor);
    await state(r.store).stop();
    await settle(() => expect(state(r.store).lastReadyId).toBe(id));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(r.minutes).toHaveBeenCalledTimes(1);
    expect(r.minutes.mock.calls[0]![0]).toEqual({
      meetingId: id, title: 'Reunião', startedAt: '2025-03-01T10:00:00Z', durationMs: 5000,
      segments: [
        { startMs: 1000, endMs: 1900, speaker: 'Remoto (sistema)', text: 'Olá', uncertain: false },
        { startMs: 2000, endMs: 2900, speaker: 'Eu (microfone)', text: 'frase 2', uncertain: true },
      ],
    });
    expect(r.shell.library.get(id)!.minutes).toEqual([{ version: 1, markdown: `# Ata de ${id}`, createdAt: expect.any(String), edited: false }]);
    expect(pending).toEqual([null, id, null]);
    expect(state(r.store)).toMatchObject({ autoFlowDoneFor: id, minutesBusyFor: null, minutesInFlight: [], busy: null });
  });

  it.each([true, false])('a recording without speech ends with the no-speech notice and no request (state first: %s)', async (stateFirst) => {
    const r = rig();
    await recording(r);
    r.shell.stateBeforeStopAnswer = stateFirst;
    await state(r.store).stop();
    await settle(() => expect(state(r.store).notice).toBe(NO_SPEECH_NOTICE));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(r.minutes).not.toHaveBeenCalled();
    expect(state(r.store).pendingMinutesFor).toBeNull();
  });

  it('a state event for a meeting nobody waits for only refreshes', async () => {
    const r = rig();
    await state(r.store).sync();
    r.shell.add(meetingRecord({ id: 'other', status: 'processing' }), [segment('other', 1)]);
    const before = r.shell.count('meetings_list');
    r.shell.emit('meetings://state', { meetingId: 'other', state: 'processing', detail: null });
    await settle(() => expect(r.shell.count('meetings_list')).toBe(before + 1));
    expect(r.shell.count('meetings_get')).toBe(0);
    expect(r.minutes).not.toHaveBeenCalled();
  });

  it('a failed recording reported by its event ends the wait with the failure text', async () => {
    const r = rig();
    await state(r.store).sync();
    r.store.setState({ pendingMinutesFor: 'm-9' });
    r.shell.emit('meetings://state', { meetingId: 'm-9', state: 'error', detail: null });
    expect(state(r.store)).toMatchObject({
      pendingMinutesFor: null,
      notice: 'A gravação falhou: erro desconhecido. O áudio parcial permanece na biblioteca.',
    });
  });

  it('after a stop time-out the meeting stays awaited and its later state event brings the minutes', async () => {
    const r = rig();
    const id = await recording(r);
    r.shell.failures.set('meetings_stop', 'o gravador não encerrou a tempo; a gravação continua finalizando em segundo plano');
    await state(r.store).stop();
    expect(state(r.store)).toMatchObject({
      pendingMinutesFor: id, busy: null, notice: 'o gravador não encerrou a tempo; a gravação continua finalizando em segundo plano',
    });
    r.shell.library.get(id)!.segments = [segment(id, 1)];
    r.shell.emit('meetings://state', { meetingId: id, state: 'processing', detail: null });
    await settle(() => expect(state(r.store).lastReadyId).toBe(id));
    expect(r.minutes).toHaveBeenCalledTimes(1);
  });

  it('a stop that times out after the minutes already ran does not wait for them again', async () => {
    const r = rig();
    const id = await recording(r);
    r.shell.hold('meetings_stop');
    r.shell.failures.set('meetings_stop', 'o gravador não encerrou a tempo; a gravação continua finalizando em segundo plano');
    const stopping = state(r.store).stop();
    r.shell.library.get(id)!.segments = [segment(id, 1)];
    r.shell.emit('meetings://state', { meetingId: id, state: 'processing', detail: null });
    await settle(() => expect(state(r.store).lastReadyId).toBe(id));
    r.shell.release('meetings_stop');
    await stopping;
    expect(state(r.store).pendingMinutesFor).toBeNull();
    expect(r.minutes).toHaveBeenCalledTimes(1);
  });

  it.each<[string, unknown, string | null, boolean]>([
    ['a service failure', new ApiError(502, 'upstream', 'serviço fora do ar'),
      'A ata automática não pôde ser gerada: serviço fora do ar. A transcrição está salva — gere a ata em Reuniões.', false],
    ['an expired sign-in', new ApiError(401, 'unauthenticated', 'Sessão expirada'), null, true],
  ])('automatic minutes failing with %s end the wait once, without a retry', async (_name, failure, notice, expired) => {
    const r = rig();
    const id = await recording(r);
    r.shell.nextSegments = [segment(id, 1)];
    r.minutes.mockRejectedValue(failure);
    await state(r.store).stop();
    await settle(() => expect(state(r.store).autoFlowDoneFor).toBe(id));
    expect(state(r.store)).toMatchObject({ notice, pendingMinutesFor: null, lastReadyId: null, minutesBusyFor: null });
    expect(r.expire).toHaveBeenCalledTimes(expired ? 1 : 0);
    r.shell.emit('meetings://state', { meetingId: id, state: 'processing', detail: null });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(r.minutes).toHaveBeenCalledTimes(1);
  });

  it('a manual run for another meeting neither cancels nor doubles the automatic minutes', async () => {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'old', startedAt: '2024-01-01T00:00:00Z' }), [segment('old', 1)]);
    const id = await recording(r);
    r.shell.nextSegments = [segment(id, 1)];
    let finishAuto: () => void = () => undefined;
    r.minutes.mockImplementation((request) =>
      request.meetingId === id
        ? new Promise((resolve) => (finishAuto = () => resolve({ minutesMarkdown: '# auto' })))
        : Promise.resolve({ minutesMarkdown: '# manual' }),
    );
    await state(r.store).stop();
    await settle(() => expect(r.minutes).toHaveBeenCalledTimes(1));
    await state(r.store).generateMinutes('old');
    expect(state(r.store)).toMatchObject({ pendingMinutesFor: id, minutesBusyFor: id, minutesInFlight: [id], lastReadyId: null });
    finishAuto();
    await settle(() => expect(state(r.store).lastReadyId).toBe(id));
    expect(r.minutes.mock.calls.map(([request]) => request.meetingId)).toEqual([id, 'old']);
    expect(state(r.store)).toMatchObject({ pendingMinutesFor: null, minutesInFlight: [], minutesBusyFor: null });
  });

  it('a manual run of the stopped meeting in flight absorbs its automatic minutes and ends the wait', async () => {
    const r = rig();
    const id = await recording(r);
    r.shell.nextSegments = [segment(id, 1)];
    r.shell.hold('meetings_get');
    const manual = state(r.store).generateMinutes(id);
    await state(r.store).stop();
    expect(state(r.store).pendingMinutesFor).toBe(id);
    r.shell.release('meetings_get');
    await manual;
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(r.minutes).toHaveBeenCalledTimes(1);
    expect(r.shell.count('meetings_get')).toBe(1);
    expect(state(r.store).pendingMinutesFor).toBeNull();
  });

  it('the automatic minutes of one meeting run at most once', async () => {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'a' }), [segment('a', 1)]);
    await state(r.store).generateMinutes('a', true);
    await state(r.store).generateMinutes('a', true);
    expect(r.minutes).toHaveBeenCalledTimes(1);
    expect(state(r.store).lastReadyId).toBe('a');
  });

  it('a manual failure names the error without the automatic wording', async () => {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'a' }), [segment('a', 1)]);
    r.minutes.mockRejectedValue(new ApiError(500, 'x', 'quebrou'));
    await state(r.store).generateMinutes('a');
    expect(state(r.store).notice).toBe('A ata não pôde ser gerada: quebrou.');
  });
});

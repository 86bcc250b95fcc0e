// The automatic minutes and the exports through the real service client, against the stand-in's
// minutes routes and their delay and failure switches; the shell is the in-memory one.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../tests/service/harness.mjs';
import { ApiClient } from '../../shared/api/client';
import { UploadService } from '../../shared/upload';
import { FakeShell, segment } from '../test-support/meetings-shell-fake';
import { createMeetingsStore } from './meetings-store';

vi.setConfig({ testTimeout: 20_000 });

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

function rig() {
  const api = new ApiClient({ apiBaseUrl: standIn.url }, { authorizationHeaders: async () => ({ 'X-Dev-User-Id': 'dev-user' }) });
  const shell = new FakeShell();
  const saved: Array<{ name: string; blob: Blob }> = [];
  const expire = vi.fn();
  const store = createMeetingsStore({ desktop: true, shell, api, upload: new UploadService(api), expire, saveFile: (blob, name) => saved.push({ blob, name }) });
  return { shell, store, saved, expire };
}

async function recordAndStop(r: ReturnType<typeof rig>) {
  await r.store.getState().sync();
  await r.store.getState().start('Acordo');
  const id = r.store.getState().selectedId!;
  r.shell.nextSegments = [segment(id, 1, { text: 'Bom dia.' }), segment(id, 2, { speakerKey: 'remoto', text: 'Olá.' })];
  await r.store.getState().stop();
  return id;
}

const wait = (check: () => void, timeout = 10_000) => vi.waitFor(check, { timeout, interval: 20 });

describe('automatic minutes over HTTP', () => {
  it('writes the service minutes into the shell library once', async () => {
    const r = rig();
    const id = await recordAndStop(r);
    await wait(() => expect(r.store.getState().lastReadyId).toBe(id));
    expect(r.shell.library.get(id)!.minutes.map((m) => m.markdown)).toEqual([
      '# Acordo\n\n- **Eu (microfone):** Bom dia.\n- **Remoto (sistema):** Olá.\n',
    ]);
    const posted = (await standIn.requests()).filter((request) => request.path === '/meetings/minutes');
    expect(posted).toHaveLength(1);
    expect(posted[0]!.body).toMatchObject({ meetingId: id, title: 'Acordo', durationMs: 5000 });
  });

  it('stays busy with that meeting while the service takes its time', async () => {
    await standIn.patchState({ meetingMinutes: { delayMs: 600 } });
    const r = rig();
    const id = await recordAndStop(r);
    expect(r.store.getState()).toMatchObject({ minutesBusyFor: id, pendingMinutesFor: id });
    await wait(() => expect(r.store.getState().pendingMinutesFor).toBeNull());
    expect(r.store.getState()).toMatchObject({ minutesBusyFor: null, lastReadyId: id });
  });

  it('a service failure leaves the transcript and names the failure', async () => {
    await standIn.patchState({ meetingMinutes: { failure: { status: 503, code: 'llm_down', message: 'gerador indisponível' } } });
    const r = rig();
    const id = await recordAndStop(r);
    await wait(() => expect(r.store.getState().autoFlowDoneFor).toBe(id));
    expect(r.store.getState().notice).toBe(
      'A ata automática não pôde ser gerada: gerador indisponível. A transcrição está salva — gere a ata em Reuniões.',
    );
    expect(r.shell.library.get(id)!.minutes).toEqual([]);
    expect(r.shell.library.get(id)!.segments).toHaveLength(2);
  });

  it('exports a PDF through the service and saves its bytes', async () => {
    const r = rig();
    const id = await recordAndStop(r);
    await wait(() => expect(r.store.getState().lastReadyId).toBe(id));
    r.store.getState().selectMeeting(id);
    await r.store.getState().loadDetail();
    expect(await r.store.getState().exportMinutes(id, '# Editada', 'pdf')).toBe(true);
    expect(r.saved.map((file) => [file.name, file.blob.type])).toEqual([['ata-Acordo.pdf', 'application/pdf']]);
    // The service's document, saved as it came: a PDF that carries the edited minutes' text.
    const saved = await r.saved[0]!.blob.text();
    expect(saved.startsWith('%PDF-')).toBe(true);
    expect(saved).toContain('(Editada) Tj');
  });

  it('an export failure becomes the notice', async () => {
    await standIn.patchState({ meetingExport: { failure: { status: 502, code: 'converter', message: 'conversor fora do ar' } } });
    const r = rig();
    const id = await recordAndStop(r);
    await wait(() => expect(r.store.getState().lastReadyId).toBe(id));
    r.store.getState().selectMeeting(id);
    await r.store.getState().loadDetail();
    expect(await r.store.getState().exportMinutes(id, '', 'docx')).toBe(false);
    expect(r.store.getState().notice).toBe('conversor fora do ar');
    expect(r.saved).toEqual([]);
  });
});

// The meetings view's operations in the store, over the in-memory shell.
import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../shared/api/error';
import type { StoredDocument } from '../../shared/api';
import type { CaseUploadRequest } from '../../shared/upload';
import { FakeShell, meetingRecord, segment } from '../test-support/meetings-shell-fake';
import { createMeetingsStore, type MeetingsStore } from './meetings-store';
import type { MeetingDetail } from './meetings-types';

function rig() {
  const shell = new FakeShell();
  const api = {
    generateMeetingMinutes: vi.fn(async () => ({ minutesMarkdown: '# ata' })),
    exportMeetingMinutes: vi.fn(async () => ({ base64: btoa('DOCX'), mime: 'application/x-docx' })),
    listCases: vi.fn(async () => []),
  };
  const uploads: CaseUploadRequest[] = [];
  const upload = { upload: vi.fn(async (request: CaseUploadRequest) => (uploads.push(request), { id: `doc-${uploads.length}` }) as StoredDocument) };
  const expire = vi.fn();
  const saved: Array<{ name: string; blob: Blob }> = [];
  const store = createMeetingsStore({ desktop: true, shell, api, upload, expire, saveFile: (blob, name) => saved.push({ blob, name }) });
  return { shell, store, api, upload, uploads, expire, saved };
}

const MINUTES = { version: 2, markdown: '# Ata guardada', createdAt: '2025-03-04T15:00:00Z', edited: false };

async function opened(r: ReturnType<typeof rig>, fields: Parameters<typeof meetingRecord>[0] = {}, minutes = [MINUTES]) {
  r.shell.add(meetingRecord({ id: 'm-1', ...fields }), [segment('m-1', 1), segment('m-1', 2, { speakerKey: 'remoto' })], minutes);
  r.store.getState().selectMeeting('m-1');
  await r.store.getState().loadDetail();
  return r.store.getState();
}

const s = (store: MeetingsStore) => store.getState();

describe('loading the selected meeting', () => {
  it('applies only the answer for the newest selection', async () => {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'a' }));
    r.shell.add(meetingRecord({ id: 'b' }));
    r.shell.hold('meetings_get');
    s(r.store).selectMeeting('a');
    const first = s(r.store).loadDetail();
    s(r.store).selectMeeting('b');
    const second = s(r.store).loadDetail();
    r.shell.release('meetings_get');
    await Promise.all([first, second]);
    expect(s(r.store).detail?.meeting.id).toBe('b');
  });

  it('drops an answer when the list changed meanwhile, and shows a failure', async () => {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'a' }));
    s(r.store).selectMeeting('a');
    r.shell.hold('meetings_get');
    const loading = s(r.store).loadDetail();
    r.store.setState({ listVersion: 5 });
    r.shell.release('meetings_get');
    await loading;
    expect(s(r.store).detail).toBeNull();
    s(r.store).selectMeeting('gone');
    await s(r.store).loadDetail();
    expect(s(r.store).notice).toBe('reunião não encontrada');
  });
});

describe('keeping the open meeting across refreshes', () => {
  async function listedAndOpen() {
    const r = rig();
    r.shell.add(meetingRecord({ id: 'm-1' }), [segment('m-1', 1), segment('m-1', 2, { speakerKey: 'remoto' })], [MINUTES]);
    await s(r.store).refresh();
    s(r.store).selectMeeting('m-1');
    await s(r.store).loadDetail();
    return r;
  }

  // What the view does on each refresh: load the selected meeting; how often that asked the shell.
  async function reload(r: ReturnType<typeof rig>): Promise<number> {
    const before = r.shell.count('meetings_get');
    await s(r.store).loadDetail();
    return r.shell.count('meetings_get') - before;
  }

  it.each<[string, (r: ReturnType<typeof rig>) => Promise<unknown>, number, (detail: MeetingDetail) => unknown, boolean]>([
    ['nothing changed', (r) => s(r.store).refresh(), 0, () => true, true],
    ['a case association', (r) => s(r.store).setCase('m-1', 'c1'), 0, (d) => d.meeting.caseId, true],
    ['a renamed speaker', (r) => s(r.store).renameSpeaker('m-1', 'eu', 'Dra. Ana'), 1, (d) => d.speakers.eu, true],
    ['a saved edit', (r) => s(r.store).saveMinutesEdit('m-1', '# nova'), 1, (d) => d.minutes?.markdown, true],
    ['regenerated minutes', (r) => s(r.store).generateMinutes('m-1'), 1, (d) => d.minutes?.markdown, true],
    [
      'the shell adding to the meeting',
      async (r) => {
        const stored = r.shell.library.get('m-1')!;
        stored.segments.push(segment('m-1', 3));
        stored.record.durationMs = 9000;
        await s(r.store).refresh();
      },
      1,
      (d) => d.segments.length,
      false,
    ],
  ])('after %s the detail is read %i more times and shows it', async (_name, change, reads, shown, segmentsKept) => {
    const r = await listedAndOpen();
    const before = s(r.store).detail!;
    await change(r);
    expect(await reload(r)).toBe(reads);
    const after = s(r.store).detail!;
    const fresh = r.shell.library.get('m-1')!;
    const expected: MeetingDetail = { meeting: fresh.record, segments: fresh.segments, speakers: fresh.speakers, minutes: fresh.minutes.at(-1)! };
    expect(after).toEqual(expected);
    expect(shown(after)).toBe(shown(expected));
    // Unchanged parts stay the same objects, so the views skip them.
    expect(after.segments === before.segments).toBe(segmentsKept);
  });

  it('a detail read while a renaming runs does not pass for one read after it', async () => {
    const r = await listedAndOpen();
    r.shell.hold('meetings_rename_speaker');
    const renaming = s(r.store).renameSpeaker('m-1', 'eu', 'Dra. Ana');
    expect(await reload(r)).toBe(1);
    r.shell.release('meetings_rename_speaker');
    await renaming;
    expect(await reload(r)).toBe(1);
    expect(s(r.store).detail!.speakers).toEqual({ eu: 'Dra. Ana' });
  });
});

describe('filing the minutes into the case', () => {
  it('uploads the stored minutes as a Markdown file and records the document', async () => {
    const r = rig();
    await opened(r, { caseId: 'case-7' });
    expect(await s(r.store).fileMinutesIntoCase('m-1')).toBe(true);
    expect(r.uploads).toHaveLength(1);
    const [request] = r.uploads;
    expect({ caseId: request!.caseId, kind: request!.kind, name: request!.file.name, type: request!.file.type }).toEqual({
      caseId: 'case-7', kind: 'minutes', name: 'ata-reuniao-2025-03-04.md', type: 'text/markdown',
    });
    expect(await request!.file.text()).toBe('# Ata guardada');
    expect(r.shell.library.get('m-1')!.record.ingestedDocumentId).toBe('doc-1');
  });

  it('a retry after a failed registration registers the uploaded document instead of uploading again', async () => {
    const r = rig();
    await opened(r, { caseId: 'case-7' });
    r.shell.failures.set('meetings_mark_ingested', 'falha ao registrar a ingestão: disco cheio');
    expect(await s(r.store).fileMinutesIntoCase('m-1')).toBe(false);
    expect(s(r.store).notice).toBe('falha ao registrar a ingestão: disco cheio');
    expect(await s(r.store).fileMinutesIntoCase('m-1')).toBe(true);
    expect(r.upload.upload).toHaveBeenCalledTimes(1);
    const marks = r.shell.calls.filter((c) => c.command === 'meetings_mark_ingested').map((c) => c.args);
    expect(marks).toEqual([{ meetingId: 'm-1', documentId: 'doc-1' }, { meetingId: 'm-1', documentId: 'doc-1' }]);
  });

  it('a failed upload is retried by uploading; an expired sign-in ends the session quietly', async () => {
    const r = rig();
    await opened(r, { caseId: 'case-7' });
    r.upload.upload.mockRejectedValueOnce(new ApiError(401, 'unauthenticated', 'Sessão expirada'));
    expect(await s(r.store).fileMinutesIntoCase('m-1')).toBe(false);
    expect(r.expire).toHaveBeenCalledTimes(1);
    expect(s(r.store).notice).toBeNull();
    expect(await s(r.store).fileMinutesIntoCase('m-1')).toBe(true);
    expect(r.upload.upload).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['without a stored case', { caseId: null }, [MINUTES]],
    ['without minutes', { caseId: 'case-7' }, []],
    ['with blank minutes', { caseId: 'case-7' }, [{ ...MINUTES, markdown: '  \n' }]],
  ])('does nothing %s', async (_name, fields, minutes) => {
    const r = rig();
    await opened(r, fields, minutes);
    expect(await s(r.store).fileMinutesIntoCase('m-1')).toBe(false);
    expect(r.upload.upload).not.toHaveBeenCalled();
  });
});

describe('exports and the transcript', () => {
  it('exports Markdown locally from the editor text, else the stored minutes', async () => {
    const r = rig();
    await opened(r, { title: 'Acordo / Silva' });
    await s(r.store).exportMinutes('m-1', 'texto editado', 'md');
    await s(r.store).exportMinutes('m-1', '', 'md');
    expect(r.api.exportMeetingMinutes).not.toHaveBeenCalled();
    expect(r.saved.map((f) => f.name)).toEqual(['ata-Acordo - Silva.md', 'ata-Acordo - Silva.md']);
    expect(await Promise.all(r.saved.map((f) => f.blob.text()))).toEqual(['texto editado', '# Ata guardada']);
    expect(r.saved[0]!.blob.type).toBe('text/plain;charset=utf-8');
  });

  it('exports DOCX through the service under the start time when untitled', async () => {
    const r = rig();
    await opened(r);
    const busy: Array<string | null> = [];
    r.store.subscribe((state) => busy.push(state.action));
    expect(await s(r.store).exportMinutes('m-1', '', 'docx')).toBe(true);
    expect(r.api.exportMeetingMinutes).toHaveBeenCalledWith({ markdown: '# Ata guardada', filename: 'ata-2025-03-04T14:05:09Z', format: 'docx' });
    expect(r.saved[0]!.name).toBe('ata-2025-03-04T14:05:09Z.docx');
    expect(r.saved[0]!.blob.type).toBe('application/x-docx');
    expect(await r.saved[0]!.blob.text()).toBe('DOCX');
    expect(busy).toContain('exportar docx');
  });

  it('exports nothing without minutes or for a blank text', async () => {
    const r = rig();
    await opened(r, {}, [{ ...MINUTES, markdown: ' ' }]);
    expect(await s(r.store).exportMinutes('m-1', '', 'pdf')).toBe(false);
    expect(r.saved).toEqual([]);
  });

  it('saves the transcript text', async () => {
    const r = rig();
    await opened(r, { title: 'Cliente', durationMs: 75 * 60000 });
    s(r.store).downloadTranscript('m-1');
    expect(r.saved[0]!.name).toBe('transcricao-Cliente.txt');
    expect(await r.saved[0]!.blob.text()).toBe(
      'Transcrição — Cliente\nInício: 2025-03-04T14:05:09Z\nDuração: 75:00\n\n[00:01] Eu (microfone): frase 1\n[00:02] Remoto (sistema): frase 2',
    );
  });
});

describe('one operation at a time', () => {
  it('refuses a second operation while one runs, and clears the label after', async () => {
    const r = rig();
    await opened(r);
    r.shell.hold('meetings_rename_speaker');
    const renaming = s(r.store).renameSpeaker('m-1', 'eu', ' Dra. Ana ');
    expect(s(r.store).action).toBe('renomear');
    expect(await s(r.store).setCase('m-1', 'case-7')).toBe(false);
    r.shell.release('meetings_rename_speaker');
    expect(await renaming).toBe(true);
    expect(s(r.store).action).toBeNull();
    expect(r.shell.count('meetings_set_case')).toBe(0);
    expect(r.shell.library.get('m-1')!.speakers).toEqual({ eu: 'Dra. Ana' });
  });

  it('an empty name renames nothing', async () => {
    const r = rig();
    await opened(r);
    expect(await s(r.store).renameSpeaker('m-1', 'eu', '   ')).toBe(false);
    expect(r.shell.count('meetings_rename_speaker')).toBe(0);
  });

  it('saves an edited text as an edited version and refreshes', async () => {
    const r = rig();
    await opened(r);
    const version = s(r.store).listVersion;
    await s(r.store).saveMinutesEdit('m-1', '# nova');
    expect(r.shell.library.get('m-1')!.minutes.at(-1)).toMatchObject({ version: 3, markdown: '# nova', edited: true });
    expect(s(r.store).listVersion).toBe(version + 1);
  });

  it('keeps the meeting when the shell refuses to delete it, and forgets it once deleted', async () => {
    const r = rig();
    await opened(r);
    r.shell.activeId = 'm-1';
    expect(await s(r.store).deleteMeeting('m-1')).toBe(false);
    expect(s(r.store)).toMatchObject({ notice: 'encerre a gravação antes de apagar a reunião', selectedId: 'm-1' });
    r.shell.activeId = null;
    expect(await s(r.store).deleteMeeting('m-1')).toBe(true);
    expect(s(r.store)).toMatchObject({ selectedId: null, detail: null, meetings: [] });
  });

  it('a failed case list leaves it empty; 401 ends the session', async () => {
    const r = rig();
    r.api.listCases.mockResolvedValueOnce([{ id: 'c', title: 'Caso', cnj: null, createdAt: '', archivedAt: null, process: null }] as never);
    await s(r.store).loadCases();
    expect(s(r.store).cases).toHaveLength(1);
    r.api.listCases.mockRejectedValueOnce(new ApiError(401, 'unauthenticated', 'x'));
    await s(r.store).loadCases();
    expect(r.expire).toHaveBeenCalledTimes(1);
  });
});

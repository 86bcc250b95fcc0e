// The meetings view's own operations on one meeting: its detail, speakers, edited minutes, case,
// exports, filing into the case and removal. They run one at a time; a failure becomes the notice.
import { latestRequest } from './latest-request';
import type { MeetingsContext } from './meetings-deps';
import { caseMinutesFileName, errorText, minutesFileStem, transcriptFileName, transcriptText } from './meetings-text';
import type { LibraryAction, MeetingDetail, MeetingsActions, MinutesRecord } from './meetings-types';
import { base64Blob, saveBlob, textBlob } from './save-file';

type LibraryActions = Pick<
  MeetingsActions,
  | 'loadDetail' | 'loadCases' | 'renameSpeaker' | 'saveMinutesEdit' | 'setCase' | 'fileMinutesIntoCase' | 'exportMinutes'
  | 'deleteMeeting' | 'downloadTranscript'
>;

export function createLibrarySlice({ set, get, deps, invoke, expireOn }: MeetingsContext): LibraryActions {
  const details = latestRequest();
  const cases = latestRequest();
  const save = deps.saveFile ?? saveBlob;
  // Documents uploaded for a filing whose registration failed, by meeting, case and minutes version:
  // a retry registers the same document instead of uploading a second copy.
  const uploaded = new Map<string, string>();

  const detailOf = (meetingId: string): MeetingDetail | null => {
    const detail = get().detail;
    return detail !== null && detail.meeting.id === meetingId ? detail : null;
  };

  async function run(action: LibraryAction, operation: () => Promise<void>): Promise<boolean> {
    if (get().action !== null) return false;
    set({ action, notice: null });
    try {
      await operation();
      return true;
    } catch (error) {
      if (!expireOn(error)) set({ notice: errorText(error) });
      return false;
    } finally {
      set({ action: null });
    }
  }

  const refreshAfter = (operation: () => Promise<unknown>) => async () => {
    await operation();
    await get().refresh();
  };

  return {
    async loadDetail() {
      const selected = get().selectedId;
      const isNewest = details.begin();
      if (selected === null) {
        set({ detail: null });
        return;
      }
      const version = get().listVersion;
      const stillWanted = () => isNewest() && get().selectedId === selected && get().listVersion === version;
      try {
        const detail = await invoke<MeetingDetail>('meetings_get', { meetingId: selected });
        if (stillWanted()) set({ detail });
      } catch (error) {
        if (stillWanted()) set({ notice: errorText(error) });
      }
    },

    async loadCases() {
      const isNewest = cases.begin();
      try {
        const list = await deps.api.listCases();
        if (isNewest()) set({ cases: list });
      } catch (error) {
        // Without the list only "no case" can be chosen.
        expireOn(error);
      }
    },

    renameSpeaker(meetingId, speakerKey, displayName) {
      const name = displayName.trim();
      if (name === '') return Promise.resolve(false);
      return run('renomear', refreshAfter(() => invoke('meetings_rename_speaker', { meetingId, speakerKey, displayName: name })));
    },

    saveMinutesEdit(meetingId, markdown) {
      return run('salvar ata', refreshAfter(() => invoke<MinutesRecord>('meetings_save_minutes', { meetingId, markdown, edited: true })));
    },

    setCase(meetingId, caseId) {
      return run('associar', refreshAfter(() => invoke('meetings_set_case', { meetingId, caseId })));
    },

    fileMinutesIntoCase(meetingId) {
      const detail = detailOf(meetingId);
      const caseId = detail?.meeting.caseId ?? null;
      const minutes = detail?.minutes ?? null;
      if (detail === null || caseId === null || minutes === null || minutes.markdown.trim() === '') return Promise.resolve(false);
      const key = `${meetingId}\n${caseId}\n${minutes.version}`;
      return run('memória', async () => {
        let documentId = uploaded.get(key);
        if (documentId === undefined) {
          const file = new File([minutes.markdown], caseMinutesFileName(detail.meeting), { type: 'text/markdown' });
          documentId = (await deps.upload.upload({ caseId, file, kind: 'minutes' })).id;
          uploaded.set(key, documentId);
        }
        await invoke('meetings_mark_ingested', { meetingId, documentId });
        uploaded.delete(key);
        await get().refresh();
      });
    },

    async exportMinutes(meetingId, markdown, format) {
      const detail = detailOf(meetingId);
      if (detail === null || detail.minutes === null) return false;
      const text = markdown !== '' ? markdown : detail.minutes.markdown;
      if (text.trim() === '') return false;
      const stem = minutesFileStem(detail.meeting);
      if (format === 'md') {
        save(textBlob(text), `${stem}.md`);
        return true;
      }
      return run(`exportar ${format}`, async () => {
        const answer = await deps.api.exportMeetingMinutes({ markdown: text, filename: stem, format });
        save(base64Blob(answer.base64, answer.mime), `${stem}.${format}`);
      });
    },

    deleteMeeting(meetingId) {
      return run('apagar', async () => {
        await invoke('meetings_delete', { meetingId });
        set({ selectedId: null, detail: null });
        await get().refresh();
      });
    },

    downloadTranscript(meetingId) {
      const detail = detailOf(meetingId);
      if (detail === null || detail.segments.length === 0) return;
      save(textBlob(transcriptText(detail)), transcriptFileName(detail.meeting));
    },
  };
}

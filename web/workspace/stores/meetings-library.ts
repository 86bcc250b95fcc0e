// The meetings view's own operations on one meeting: its detail, speakers, edited minutes, case,
// exports, filing into the case and removal. They run one at a time; a failure becomes the notice.
import { latestRequest } from './latest-request';
import type { MeetingsContext } from './meetings-deps';
import { recordKeepsDetail, sameRecord, shareUnchanged } from './meetings-detail';
import { caseMinutesFileName, errorText, minutesFileStem, transcriptFileName, transcriptText } from './meetings-text';
import type { LibraryAction, MeetingDetail, MeetingsActions, MinutesRecord } from './meetings-types';
import { base64Blob, saveBlob, textBlob } from '../../shared/save-file';

type LibraryActions = Pick<
  MeetingsActions,
  | 'loadDetail' | 'loadCases' | 'renameSpeaker' | 'saveMinutesEdit' | 'setCase' | 'fileMinutesIntoCase' | 'exportMinutes'
  | 'deleteMeeting' | 'downloadTranscript'
>;

export function createLibrarySlice({ set, get, deps, invoke, expireOn, touchDetail, detailEdits }: MeetingsContext): LibraryActions {
  const details = latestRequest();
  const cases = latestRequest();
  const save = deps.saveFile ?? saveBlob;
  // Documents uploaded for a filing whose registration failed, by meeting, case and minutes version:
  // a retry registers the same document instead of uploading a second copy.
  const uploaded = new Map<string, string>();
  // The edit count of the meeting whose detail was last read from the shell, at the time it was asked for.
  let loaded: { id: string; edits: number } | null = null;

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

  // An operation that changes a detail's speakers or minutes: a load begun before it ends is out of date.
  const touching = (meetingId: string, operation: () => Promise<unknown>) => async () => {
    touchDetail(meetingId);
    try {
      await operation();
    } finally {
      touchDetail(meetingId);
    }
  };

  // The loaded detail stays valid when this store changed nothing in it since it was read and the
  // list's record of the meeting moved at most in its own fields (a case, a filing, a title).
  const keptDetail = (selected: string): MeetingDetail | null => {
    const detail = get().detail;
    if (detail === null || detail.meeting.id !== selected) return null;
    if (loaded === null || loaded.id !== selected || loaded.edits !== detailEdits(selected)) return null;
    const record = get().meetings.find((meeting) => meeting.id === selected);
    if (record === undefined || !recordKeepsDetail(detail.meeting, record)) return null;
    return sameRecord(detail.meeting, record) ? detail : { ...detail, meeting: record };
  };

  return {
    async loadDetail() {
      const selected = get().selectedId;
      const isNewest = details.begin();
      if (selected === null) {
        set({ detail: null });
        return;
      }
      const kept = keptDetail(selected);
      if (kept !== null) {
        if (kept !== get().detail) set({ detail: kept });
        return;
      }
      const version = get().listVersion;
      const edits = detailEdits(selected);
      const stillWanted = () => isNewest() && get().selectedId === selected && get().listVersion === version;
      try {
        const fresh = await invoke<MeetingDetail>('meetings_get', { meetingId: selected });
        if (!stillWanted()) return;
        loaded = { id: selected, edits };
        const detail = shareUnchanged(get().detail, fresh);
        if (detail !== get().detail) set({ detail });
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
      return run('renomear', refreshAfter(touching(meetingId, () => invoke('meetings_rename_speaker', { meetingId, speakerKey, displayName: name }))));
    },

    saveMinutesEdit(meetingId, markdown) {
      return run('salvar ata', refreshAfter(touching(meetingId, () => invoke<MinutesRecord>('meetings_save_minutes', { meetingId, markdown, edited: true }))));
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

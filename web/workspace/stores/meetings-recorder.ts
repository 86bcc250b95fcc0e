// Recording, the shell's events and the automatic minutes. The minutes bookkeeping is per meeting:
// a run clears only what names its own meeting, so one meeting's manual run can neither cancel nor
// double another's automatic minutes, and each recording's automatic minutes start at most once.
import { latestRequest } from './latest-request';
import type { MeetingsContext } from './meetings-deps';
import { errorText, minutesRequest, NO_SPEECH_NOTICE } from './meetings-text';
import type {
  LiveLine, MeetingDetail, MeetingRecord, MeetingsActions, MeetingsFields, ModelStatus, PartialEvent, RecorderStatus,
  StateEvent, UtteranceEvent,
} from './meetings-types';

const MAX_LINES = 200;

type RecorderActions = Pick<
  MeetingsActions,
  'sync' | 'refresh' | 'selectMeeting' | 'start' | 'stop' | 'provisionModel' | 'generateMinutes' | 'setNotice' | 'clearFinished' | 'audioUrl'
>;

// A stale "downloading" is kept until a fresh status says "ready".
function modelAfterRefresh(current: ModelStatus | null, fresh: ModelStatus): ModelStatus {
  return current?.state === 'downloading' && fresh.state !== 'ready' ? current : fresh;
}

export function createRecorderSlice({ set, get, deps, invoke, expireOn, touchDetail }: MeetingsContext): RecorderActions {
  let listening = false;
  const refreshes = latestRequest();
  // Raised by every model event, so an answer requested before one is known to be older.
  let modelEvents = 0;
  const inFlight = new Set<string>();
  const autoStarted = new Set<string>();

  const clearPendingIf = (id: string | null) => {
    if (id !== null && get().pendingMinutesFor === id) set({ pendingMinutesFor: null });
  };
  const handled = (id: string) => autoStarted.has(id) || inFlight.has(id);

  // Lines of a recorder that is still finishing must not join the next meeting's transcript.
  let lineIds = 0;
  const appendLine = (meetingId: string, line: Omit<LiveLine, 'id'>) => {
    if (meetingId !== get().liveMeetingId) return;
    lineIds += 1;
    const added = { id: lineIds, ...line };
    set((state) => ({ liveLines: [...state.liveLines.slice(-(MAX_LINES - 1)), added] }));
  };

  const onState = (event: StateEvent) => {
    void get().refresh();
    if (event.meetingId !== get().pendingMinutesFor) return;
    if (event.state === 'processing') void get().generateMinutes(event.meetingId, true);
    else if (event.state === 'error') {
      set({
        pendingMinutesFor: null,
        notice: `A gravação falhou: ${event.detail ?? 'erro desconhecido'}. O áudio parcial permanece na biblioteca.`,
      });
    }
  };

  const listenAll = () =>
    Promise.all([
      deps.shell.listen<PartialEvent>('meetings://partial', ({ payload }) =>
        appendLine(payload.meetingId, { tMs: payload.tMs, text: payload.text, final: false }),
      ),
      deps.shell.listen<UtteranceEvent>('meetings://utterance', ({ payload }) =>
        appendLine(payload.meetingId, {
          tMs: payload.tStartMs, text: payload.text, final: true, speaker: payload.speakerKey, uncertain: payload.uncertain,
        }),
      ),
      deps.shell.listen<StateEvent>('meetings://state', ({ payload }) => onState(payload)),
      deps.shell.listen<ModelStatus>('meetings://model-progress', ({ payload }) => {
        modelEvents += 1;
        set({ model: payload });
        recorderFollowsModel(payload);
      }),
    ]);

  // The recorder's status says whether recording is possible; a model that became ready (by any
  // download, the onboarding's included) makes an earlier status, or one still on its way, stale.
  const recorderFollowsModel = (model: ModelStatus) => {
    if (model.state === 'ready') void get().refresh();
  };

  const minutesFailure = (error: unknown, automatic: boolean): Partial<MeetingsFields> => {
    if (expireOn(error)) return {};
    const text = errorText(error);
    return {
      notice: automatic
        ? `A ata automática não pôde ser gerada: ${text}. A transcrição está salva — gere a ata em Reuniões.`
        : `A ata não pôde ser gerada: ${text}.`,
    };
  };

  return {
    async sync() {
      if (!deps.desktop) return;
      if (!listening) {
        listening = true;
        try {
          await listenAll();
        } catch (error) {
          listening = false;
          set({ notice: errorText(error) });
        }
      }
      await get().refresh();
    },

    async refresh() {
      if (!deps.desktop) return;
      const isNewest = refreshes.begin();
      const eventsBefore = modelEvents;
      try {
        const [meetings, status] = await Promise.all([
          invoke<MeetingRecord[]>('meetings_list'),
          invoke<RecorderStatus>('meetings_status'),
        ]);
        if (!isNewest()) return;
        set((state) => {
          const follows = status.activeId !== null && status.activeId !== state.liveMeetingId;
          return {
            meetings,
            status,
            model: modelEvents === eventsBefore ? modelAfterRefresh(state.model, status.model) : state.model,
            listVersion: state.listVersion + 1,
            ...(follows ? { liveMeetingId: status.activeId, liveLines: [] } : {}),
          };
        });
      } catch (error) {
        if (isNewest()) set({ notice: errorText(error) });
      }
    },

    selectMeeting: (id) => set({ selectedId: id }),
    setNotice: (text) => set({ notice: text }),
    clearFinished: () => set({ lastReadyId: null }),

    audioUrl(path) {
      if (!deps.desktop) return null;
      try {
        return deps.shell.convertFileSrc(path);
      } catch {
        return null;
      }
    },

    async start(title) {
      if (get().busy !== null) return false;
      set({ busy: 'start', notice: null, lastReadyId: null });
      let started = false;
      try {
        const trimmed = title.trim();
        const meeting = await invoke<MeetingRecord>('meetings_start', { title: trimmed === '' ? null : trimmed });
        set({ liveLines: [], liveMeetingId: meeting.id, selectedId: meeting.id, pendingMinutesFor: null, autoFlowDoneFor: null });
        started = true;
      } catch (error) {
        set({ notice: errorText(error) });
      }
      try {
        await get().refresh();
      } finally {
        set({ busy: null });
      }
      return started;
    },

    async stop() {
      if (get().busy !== null) return;
      const remembered = get().status?.activeId ?? null;
      set({ busy: 'stop', notice: null, pendingMinutesFor: remembered });
      try {
        const answer = await invoke<MeetingRecord | null>('meetings_stop');
        await get().refresh();
        if (answer === null) {
          clearPendingIf(remembered);
          return;
        }
        const id = answer.id;
        if (remembered !== id) clearPendingIf(remembered);
        if (handled(id)) return;
        set({ pendingMinutesFor: id });
        if (answer.status === 'processing') void get().generateMinutes(id, true);
        else if (answer.status === 'ready') {
          clearPendingIf(id);
          set({ notice: NO_SPEECH_NOTICE });
        } else if (answer.status === 'error') clearPendingIf(id);
      } catch (error) {
        // The recorder may still finish in the background; its state event then starts the minutes.
        await get().refresh();
        const keep = remembered !== null && handled(remembered);
        set({ notice: errorText(error), ...(keep ? {} : { pendingMinutesFor: remembered }) });
      } finally {
        set({ busy: null });
      }
    },

    async provisionModel() {
      if (get().busy !== null) return;
      set({ busy: 'modelo', notice: null });
      const eventsBefore = modelEvents;
      try {
        const model = await invoke<ModelStatus>('meetings_model_provision');
        // An event that arrived meanwhile ("error", "ready") is newer than this answer.
        if (modelEvents === eventsBefore) {
          set({ model });
          recorderFollowsModel(model);
        }
      } catch (error) {
        set({ notice: errorText(error) });
      } finally {
        set({ busy: null });
      }
    },

    async generateMinutes(meetingId, automatic = false) {
      if (automatic) {
        if (autoStarted.has(meetingId)) return;
        autoStarted.add(meetingId);
      }
      if (inFlight.has(meetingId)) return;
      inFlight.add(meetingId);
      set({ minutesBusyFor: meetingId, minutesInFlight: [...inFlight], notice: null });
      try {
        const detail = await invoke<MeetingDetail>('meetings_get', { meetingId });
        if (detail.segments.length === 0) {
          if (automatic) {
            clearPendingIf(meetingId);
            set({ notice: NO_SPEECH_NOTICE });
          }
          await get().refresh();
          return;
        }
        const answer = await deps.api.generateMeetingMinutes(minutesRequest(detail));
        touchDetail(meetingId);
        try {
          await invoke('meetings_save_minutes', { meetingId, markdown: answer.minutesMarkdown, edited: false });
        } finally {
          touchDetail(meetingId);
        }
        clearPendingIf(meetingId);
        if (automatic) set({ lastReadyId: meetingId });
        await get().refresh();
      } catch (error) {
        clearPendingIf(meetingId);
        set(minutesFailure(error, automatic));
      } finally {
        inFlight.delete(meetingId);
        set((state) => ({
          minutesInFlight: [...inFlight],
          minutesBusyFor: state.minutesBusyFor === meetingId ? ([...inFlight].at(-1) ?? null) : state.minutesBusyFor,
          ...(automatic ? { autoFlowDoneFor: meetingId } : {}),
        }));
      }
    },
  };
}

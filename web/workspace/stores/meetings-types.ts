// The meeting records as the desktop shell answers them, and the meetings store's state.
import type { Case } from '../../shared/api';

export type MeetingStatus = 'recording' | 'processing' | 'ready' | 'error' | 'recovered';

export interface MeetingRecord {
  id: string;
  title: string;
  origin: string;
  status: MeetingStatus | string;
  startedAt: string;
  endedAt: string | null;
  durationMs: number;
  audioPath: string;
  micDevice: string;
  systemDevice: string | null;
  caseId: string | null;
  ingestedDocumentId: string | null;
  systemAudioMissing: boolean;
}

export interface SegmentRecord {
  id: number;
  meetingId: string;
  tStartMs: number;
  tEndMs: number;
  channel: string;
  speakerKey: string;
  text: string;
  uncertain: boolean;
  engine: string;
}

export interface MinutesRecord {
  version: number;
  markdown: string;
  createdAt: string;
  edited: boolean;
}

export interface MeetingDetail {
  meeting: MeetingRecord;
  segments: SegmentRecord[];
  speakers: Record<string, string>;
  minutes: MinutesRecord | null;
}

export interface ModelStatus {
  state: 'absent' | 'downloading' | 'ready' | 'error';
  bytesDone: number;
  bytesTotal: number;
  error: string | null;
}

export interface RecorderStatus {
  activeId: string | null;
  engineAvailable: boolean;
  engineError: string | null;
  model: ModelStatus;
}

export interface LiveLine {
  /** Stable for the line's life, so a list that drops its oldest line keeps the other rows. */
  id: number;
  tMs: number;
  text: string;
  final: boolean;
  speaker?: string;
  uncertain?: boolean;
}

export interface PartialEvent {
  meetingId: string;
  tMs: number;
  text: string;
}

export interface UtteranceEvent {
  meetingId: string;
  tStartMs: number;
  tEndMs: number;
  speakerKey: string;
  uncertain: boolean;
  text: string;
}

export interface StateEvent {
  meetingId: string;
  state: 'processing' | 'error';
  detail: string | null;
}

export type MeetingsBusy = 'start' | 'stop' | 'modelo';
export type ExportFormat = 'md' | 'docx' | 'pdf';

/** The meetings view's own operation in progress ("salvar ata", "exportar pdf", "memória"…). */
export type LibraryAction = 'salvar ata' | 'exportar docx' | 'exportar pdf' | 'associar' | 'memória' | 'renomear' | 'apagar';

export interface MeetingsFields {
  /** True inside the desktop shell: only there are meetings recorded. */
  desktop: boolean;
  status: RecorderStatus | null;
  meetings: MeetingRecord[];
  model: ModelStatus | null;
  liveLines: LiveLine[];
  /** The meeting whose transcript lines are kept (the one being recorded, or the last one). */
  liveMeetingId: string | null;
  selectedId: string | null;
  busy: MeetingsBusy | null;
  notice: string | null;
  pendingMinutesFor: string | null;
  minutesBusyFor: string | null;
  /** Every meeting whose minutes are being generated now. */
  minutesInFlight: string[];
  autoFlowDoneFor: string | null;
  lastReadyId: string | null;
  listVersion: number;
  /** The selected meeting's detail, once loaded. */
  detail: MeetingDetail | null;
  cases: Case[];
  action: LibraryAction | null;
}

export interface MeetingsActions {
  sync(): Promise<void>;
  refresh(): Promise<void>;
  selectMeeting(id: string | null): void;
  /** True when the recording started (a form empties its title only then). */
  start(title: string): Promise<boolean>;
  stop(): Promise<void>;
  provisionModel(): Promise<void>;
  generateMinutes(meetingId: string, automatic?: boolean): Promise<void>;
  setNotice(text: string | null): void;
  clearFinished(): void;
  /** The shell's loopback address of a recording, or null outside the shell. */
  audioUrl(path: string): string | null;

  loadDetail(): Promise<void>;
  loadCases(): Promise<void>;
  renameSpeaker(meetingId: string, speakerKey: string, displayName: string): Promise<boolean>;
  saveMinutesEdit(meetingId: string, markdown: string): Promise<boolean>;
  setCase(meetingId: string, caseId: string | null): Promise<boolean>;
  fileMinutesIntoCase(meetingId: string): Promise<boolean>;
  exportMinutes(meetingId: string, markdown: string, format: ExportFormat): Promise<boolean>;
  downloadTranscript(meetingId: string): void;
  deleteMeeting(meetingId: string): Promise<boolean>;
}

export type MeetingsState = MeetingsFields & MeetingsActions;

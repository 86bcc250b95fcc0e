// What the meetings store is built with: the shell's commands and events, the service client and
// the upload, injected so the store runs in tests without a desktop shell.
import type { StoreApi } from 'zustand/vanilla';
import type { Case, MinutesAnswer, MinutesExport, MinutesExportRequest, MinutesRequest, StoredDocument } from '../../shared/api';
import { handleSessionExpiry } from '../../shared/errors';
import type { CaseUploadRequest } from '../../shared/upload';
import type { MeetingsState } from './meetings-types';

export interface MeetingsShell {
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (event: { payload: T }) => void): Promise<unknown>;
  convertFileSrc(path: string): string;
}

export interface MeetingsStoreDeps {
  /** True inside the desktop shell; outside it nothing is recorded and no command is sent. */
  desktop: boolean;
  shell: MeetingsShell;
  api: {
    generateMeetingMinutes(request: MinutesRequest): Promise<MinutesAnswer>;
    exportMeetingMinutes(request: MinutesExportRequest): Promise<MinutesExport>;
    listCases(): Promise<Case[]>;
  };
  upload: { upload(request: CaseUploadRequest): Promise<StoredDocument> };
  /** Ends the session (the auth store's `expire`). */
  expire(): void;
  /** Hands a file to the page's download. */
  saveFile?: (blob: Blob, fileName: string) => void;
}

export interface MeetingsContext {
  set: StoreApi<MeetingsState>['setState'];
  get: () => MeetingsState;
  deps: MeetingsStoreDeps;
  invoke<T>(command: string, args?: Record<string, unknown>): Promise<T>;
  /** Runs the session-expiry rule; true when the failure was an expired sign-in. */
  expireOn(error: unknown): boolean;
  /** Marks a meeting's detail (speakers, minutes) as changed by an operation of this store. */
  touchDetail(meetingId: string): void;
  /** Raised by every `touchDetail` of that meeting: a detail loaded under an older count is out of date. */
  detailEdits(meetingId: string): number;
}

export function meetingsContext(set: MeetingsContext['set'], get: MeetingsContext['get'], deps: MeetingsStoreDeps): MeetingsContext {
  const edits = new Map<string, number>();
  return {
    touchDetail: (meetingId) => edits.set(meetingId, (edits.get(meetingId) ?? 0) + 1),
    detailEdits: (meetingId) => edits.get(meetingId) ?? 0,
    set,
    get,
    deps,
    invoke: (command, args) => (args === undefined ? deps.shell.invoke(command) : deps.shell.invoke(command, args)),
    expireOn: (error) => handleSessionExpiry(error, deps.expire),
  };
}

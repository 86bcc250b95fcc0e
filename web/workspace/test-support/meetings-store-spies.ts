// A meetings store for component tests: the real fields, every operation a spy.
import { vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { initialMeetingsFields, type MeetingsStore } from '../stores/meetings-store';
import type { MeetingsActions, MeetingsFields, MeetingsState } from '../stores/meetings-types';

const MEETINGS_ACTIONS: Array<keyof MeetingsActions> = [
  'sync', 'refresh', 'selectMeeting', 'start', 'stop', 'provisionModel', 'generateMinutes', 'setNotice', 'clearFinished',
  'audioUrl', 'loadDetail', 'loadCases', 'renameSpeaker', 'saveMinutesEdit', 'setCase', 'fileMinutesIntoCase', 'exportMinutes',
  'deleteMeeting', 'downloadTranscript',
];

export type MeetingsSpies = { [K in keyof MeetingsActions]: ReturnType<typeof vi.fn> };

export function makeTestMeetingsStore(fields: Partial<MeetingsFields> = {}): { store: MeetingsStore; spies: MeetingsSpies } {
  const spies = Object.fromEntries(MEETINGS_ACTIONS.map((name) => [name, vi.fn(async () => true)])) as MeetingsSpies;
  spies.audioUrl.mockImplementation((path: string) => `http://127.0.0.1:9/audio/${path}`);
  spies.selectMeeting.mockImplementation(() => undefined);
  spies.setNotice.mockImplementation(() => undefined);
  spies.clearFinished.mockImplementation(() => undefined);
  spies.downloadTranscript.mockImplementation(() => undefined);
  const store = createStore<MeetingsState>()(() => ({
    ...initialMeetingsFields(),
    ...fields,
    ...(spies as unknown as MeetingsActions),
  }));
  return { store, spies };
}

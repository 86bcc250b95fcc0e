// The workspace's one store of meetings: the shell's meeting list and recorder, the speech model,
// the live transcript, the automatic minutes and the meetings view's operations.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { meetingsContext, type MeetingsStoreDeps } from './meetings-deps';
import { createLibrarySlice } from './meetings-library';
import { createRecorderSlice } from './meetings-recorder';
import type { MeetingsFields, MeetingsState } from './meetings-types';

export type { MeetingsStoreDeps } from './meetings-deps';
export type MeetingsStore = StoreApi<MeetingsState>;

export function initialMeetingsFields(): MeetingsFields {
  return {
    desktop: false,
    status: null,
    meetings: [],
    model: null,
    liveLines: [],
    liveMeetingId: null,
    selectedId: null,
    busy: null,
    notice: null,
    pendingMinutesFor: null,
    minutesBusyFor: null,
    minutesInFlight: [],
    autoFlowDoneFor: null,
    lastReadyId: null,
    listVersion: 0,
    detail: null,
    cases: [],
    action: null,
  };
}

export function createMeetingsStore(deps: MeetingsStoreDeps): MeetingsStore {
  return createStore<MeetingsState>()((set, get) => {
    const context = meetingsContext(set, get, deps);
    return { ...initialMeetingsFields(), desktop: deps.desktop, ...createRecorderSlice(context), ...createLibrarySlice(context) };
  });
}

// Keeping a loaded meeting detail across list refreshes: a refresh that cannot have changed the
// transcript, the speakers or the minutes reuses them, so a long meeting is neither read again
// from the shell nor drawn again.
import type { MeetingDetail, MeetingRecord, MinutesRecord, SegmentRecord } from './meetings-types';

// Fields the lawyer changes on the record alone: the case, its filing and the title.
const RECORD_ONLY: ReadonlySet<string> = new Set(['caseId', 'ingestedDocumentId', 'title']);
// While these run, the shell changes the transcript and the minutes without a word to the list.
const CHANGING: ReadonlySet<string> = new Set(['recording', 'processing']);

/**
 * True when a fresh list record of the loaded meeting leaves its transcript, speakers and minutes
 * as they were loaded: it differs at most in the record-only fields, and the meeting is at rest.
 */
export function recordKeepsDetail(loaded: MeetingRecord, fresh: MeetingRecord): boolean {
  if (loaded.id !== fresh.id || CHANGING.has(loaded.status) || CHANGING.has(fresh.status)) return false;
  const keys = new Set([...Object.keys(loaded), ...Object.keys(fresh)]);
  for (const key of keys) {
    if (RECORD_ONLY.has(key)) continue;
    if (loaded[key as keyof MeetingRecord] !== fresh[key as keyof MeetingRecord]) return false;
  }
  return true;
}

export function sameRecord(a: MeetingRecord, b: MeetingRecord): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) if (a[key as keyof MeetingRecord] !== b[key as keyof MeetingRecord]) return false;
  return true;
}

function sameSegments(a: SegmentRecord[], b: SegmentRecord[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i += 1) {
    const x = a[i]!;
    const y = b[i]!;
    if (
      x.id !== y.id || x.tStartMs !== y.tStartMs || x.tEndMs !== y.tEndMs || x.speakerKey !== y.speakerKey ||
      x.text !== y.text || x.uncertain !== y.uncertain || x.channel !== y.channel || x.engine !== y.engine
    ) {
      return false;
    }
  }
  return true;
}

function sameSpeakers(a: Record<string, string>, b: Record<string, string>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => b[key] === a[key]);
}

function sameMinutes(a: MinutesRecord | null, b: MinutesRecord | null): boolean {
  if (a === null || b === null) return a === b;
  return a.version === b.version && a.markdown === b.markdown && a.createdAt === b.createdAt && a.edited === b.edited;
}

/**
 * The fresh detail, holding the previous one's parts wherever they are equal (the previous detail
 * itself when nothing changed), so the views skip what did not change.
 */
export function shareUnchanged(previous: MeetingDetail | null, fresh: MeetingDetail): MeetingDetail {
  if (previous === null || previous.meeting.id !== fresh.meeting.id) return fresh;
  const meeting = sameRecord(previous.meeting, fresh.meeting) ? previous.meeting : fresh.meeting;
  const segments = sameSegments(previous.segments, fresh.segments) ? previous.segments : fresh.segments;
  const speakers = sameSpeakers(previous.speakers, fresh.speakers) ? previous.speakers : fresh.speakers;
  const minutes = sameMinutes(previous.minutes, fresh.minutes) ? previous.minutes : fresh.minutes;
  if (meeting === previous.meeting && segments === previous.segments && speakers === previous.speakers && minutes === previous.minutes) {
    return previous;
  }
  return { meeting, segments, speakers, minutes };
}

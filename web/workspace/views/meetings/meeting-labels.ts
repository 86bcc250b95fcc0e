// Small pure texts of the meetings view.
import { formatClock, meetingLabel, speakerName } from '../../stores/meetings-text';
import type { MeetingDetail, MeetingRecord } from '../../stores/meetings-types';

const STATUS_LABELS: Record<string, string> = {
  recording: 'gravando',
  processing: 'processando',
  ready: 'pronta',
  error: 'erro',
  recovered: 'recuperada',
};

export function statusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}

/** The list row's second line: status, duration when known, microphone-only. */
export function meetingSummary(meeting: MeetingRecord): string {
  let text = statusLabel(meeting.status);
  if (meeting.durationMs > 0) text += ` · ${formatClock(meeting.durationMs)}`;
  if (meeting.systemAudioMissing) text += ' · só microfone';
  return text;
}

export { meetingLabel };

const NO_NAMES: Record<string, string> = {};

/** A live line's speaker: the event carries the key ("eu") or, after a renaming, the name itself. */
export function liveSpeaker(speaker: string): string {
  return speakerName(NO_NAMES, speaker);
}

/** Distinct speaker keys in order of first appearance; renamed speakers without segments follow. */
export function speakerKeys(detail: Pick<MeetingDetail, 'segments' | 'speakers'>): string[] {
  const keys: string[] = [];
  for (const segment of detail.segments) if (!keys.includes(segment.speakerKey)) keys.push(segment.speakerKey);
  for (const key of Object.keys(detail.speakers)) if (!keys.includes(key)) keys.push(key);
  return keys;
}

/** What the editors were last filled from: a new minutes version or a status change refills them. */
export function loadedKey(detail: MeetingDetail): string {
  return `${detail.meeting.id}:${detail.minutes?.version ?? 0}:${detail.meeting.status}`;
}

export function minutesHeading(detail: MeetingDetail): string {
  const minutes = detail.minutes;
  if (minutes === null) return 'Ata';
  return `Ata · v${minutes.version}${minutes.edited ? ' (editada)' : ''}`;
}

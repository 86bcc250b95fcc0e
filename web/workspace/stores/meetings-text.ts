// Texts shared by the meetings store, the live panel and the meetings view.
import { ApiError } from '../../shared/api/error';
import type { MinutesRequest } from '../../shared/api';
import type { MeetingDetail, MeetingRecord } from './meetings-types';

const DEFAULT_SPEAKERS: Record<string, string> = {
  eu: 'Eu (microfone)',
  remoto: 'Remoto (sistema)',
  incerto: 'Incerto (sobreposição)',
};

export const NO_SPEECH_NOTICE = 'Reunião encerrada — nada foi dito, nenhuma ata a gerar.';

const pad = (value: number) => String(value).padStart(2, '0');

/** Minutes and seconds; minutes are not wrapped at an hour (75 minutes give 75:00). */
export function formatClock(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${pad(Math.floor(seconds / 60))}:${pad(seconds % 60)}`;
}

/** Decimal megabytes with at most one decimal. */
export function formatMegabytes(bytes: number): string {
  return `${Math.round(bytes / 100000) / 10} MB`;
}

/** The service's message, or the shell's plain error text. */
export function errorText(error: unknown): string {
  if (error instanceof ApiError) return error.message;
  if (error instanceof Error) return error.message;
  return String(error);
}

export function speakerName(speakers: Record<string, string>, key: string): string {
  return speakers[key] ?? DEFAULT_SPEAKERS[key] ?? key;
}

export function minutesRequest(detail: MeetingDetail): MinutesRequest {
  const { meeting } = detail;
  return {
    meetingId: meeting.id,
    title: meeting.title,
    startedAt: meeting.startedAt,
    durationMs: meeting.durationMs,
    segments: detail.segments.map((segment) => ({
      startMs: segment.tStartMs,
      endMs: segment.tEndMs,
      speaker: speakerName(detail.speakers, segment.speakerKey),
      text: segment.text,
      uncertain: segment.uncertain,
    })),
  };
}

/** The title, or the start as "yyyy-mm-dd hh:mm". */
export function meetingLabel(meeting: Pick<MeetingRecord, 'title' | 'startedAt'>): string {
  return meeting.title !== '' ? meeting.title : meeting.startedAt.slice(0, 16).replace('T', ' ');
}

export function transcriptText(detail: MeetingDetail): string {
  const { meeting } = detail;
  const lines = [`Transcrição — ${meetingLabel(meeting)}`, `Início: ${meeting.startedAt}`];
  if (meeting.durationMs > 0) lines.push(`Duração: ${formatClock(meeting.durationMs)}`);
  lines.push('');
  for (const segment of detail.segments) {
    const hedge = segment.uncertain ? '≈ ' : '';
    lines.push(`[${formatClock(segment.tStartMs)}] ${speakerName(detail.speakers, segment.speakerKey)}: ${hedge}${segment.text}`);
  }
  return lines.join('\n');
}

// Separators, control characters and leading dots would make the title escape a plain file name.
function plainName(text: string): string {
  return text.replace(/[/\\\u0000-\u001f\u007f]/g, '-').replace(/^\.+/, '');
}

function nameStem(meeting: Pick<MeetingRecord, 'title' | 'startedAt'>): string {
  return plainName((meeting.title !== '' ? meeting.title : meeting.startedAt).slice(0, 40));
}

export function transcriptFileName(meeting: Pick<MeetingRecord, 'title' | 'startedAt'>): string {
  return `transcricao-${nameStem(meeting)}.txt`;
}

/** Without the extension: the export request names the file without it. */
export function minutesFileStem(meeting: Pick<MeetingRecord, 'title' | 'startedAt'>): string {
  return `ata-${nameStem(meeting)}`;
}

export function caseMinutesFileName(meeting: Pick<MeetingRecord, 'startedAt'>): string {
  return `ata-reuniao-${meeting.startedAt.slice(0, 10)}.md`;
}

// Pure steps of the desktop-session slice: notices and service answers turned into the records
// the store keeps, and the answer body the lawyer's choices make.
import { ApiError, type ActiveSession, type SessionResponse, type SessionView } from '../../shared/api';
import type { SessionRequestNotice, SessionStatusNotice } from '../chat/records';
import type { DesktopSessionView, LedgerEntry, SessionAction, SessionAnswerOptions, SessionRequest } from './desktop-session-types';

const TRAIL_LIMIT = 50;
const OPTIONAL_COUNTS = ['fullscreen', 'visionFrames', 'framesUsed'] as const;

export function requestFromRecord(record: SessionRequestNotice): SessionRequest {
  return {
    requestId: record.requestId,
    organizationId: record.organizationId ?? null,
    windows: record.windows ?? [],
    expiresAt: record.expiresAt,
    defaults: record.defaults,
    status: 'pending',
    error: null,
  };
}

export function answerBody(approved: boolean, options: SessionAnswerOptions = {}): SessionResponse {
  if (!approved) return { approved: false };
  const body: SessionResponse = { approved: true };
  if (options.windowIds !== undefined && options.windowIds.length > 0) body.window_ids = options.windowIds;
  if (options.domains !== undefined && options.domains.length > 0) body.domains = options.domains;
  if (options.durationMs !== undefined) body.duration_ms = options.durationMs;
  if (options.maxRounds !== undefined) body.max_rounds = options.maxRounds;
  if (options.fullscreen !== undefined) body.fullscreen = options.fullscreen;
  if (options.visionFrames !== undefined) body.vision_frames = options.visionFrames;
  return body;
}

export const REFUSING_CODES = new Set(['request_expired', 'session_active', 'desktop_lost', 'invalid_scope']);

export function failureCode(error: unknown): string {
  const code = (error as { code?: unknown } | null)?.code;
  return typeof code === 'string' ? code : 'internal';
}

// The service's own words only: the client's "HTTP 500" stand-in and the platform's
// English network texts count as no message.
export function failureMessage(error: unknown): string | null {
  if (!(error instanceof ApiError)) return null;
  const message = error.message.trim();
  return message === '' || message === `HTTP ${error.status}` ? null : error.message;
}

function nextTrail(trail: SessionAction[], action: SessionAction | null): SessionAction[] {
  if (action === null || action === undefined || trail[0]?.at === action.at) return trail;
  return [action, ...trail].slice(0, TRAIL_LIMIT);
}

export function viewFromStatus(record: SessionStatusNotice, old: DesktopSessionView | undefined): DesktopSessionView {
  const lastAction = record.lastAction ?? null;
  const view: DesktopSessionView = {
    uid: record.uid,
    sessionId: record.sessionId ?? '',
    lifecycle: record.lifecycle,
    reason: record.reason ?? null,
    roundsUsed: record.roundsUsed ?? 0,
    maxRounds: record.maxRounds ?? 0,
    deadlineAt: record.deadlineAt ?? null,
    lastAction,
    history: old?.history ?? [],
    trail: nextTrail(old?.trail ?? [], lastAction),
    error: old?.error ?? null,
    desktopDelivery: null,
  };
  for (const key of OPTIONAL_COUNTS) if (record[key] !== undefined && record[key] !== null) (view as unknown as Record<string, unknown>)[key] = record[key];
  return view;
}

/** The id whose report a view load fetches: only when no session runs. */
export function reportSessionId(answer: SessionView, old: DesktopSessionView | undefined): string | null {
  if (answer.session !== null && answer.session !== undefined) return null;
  const listed = (answer.history ?? []).find((entry) => typeof entry.session_id === 'string' && entry.session_id !== '');
  if (listed !== undefined) return listed.session_id;
  return old !== undefined && old.sessionId !== '' ? old.sessionId : null;
}

export interface FetchedReport {
  sessionId: string;
  steps: LedgerEntry[];
}

/** The view a load gives, or null when it found nothing at all. */
export function viewFromLoad(answer: SessionView, old: DesktopSessionView | undefined, report: FetchedReport | null): DesktopSessionView | null {
  const live: ActiveSession | null = answer.session ?? null;
  const history = (answer.history ?? []) as unknown as LedgerEntry[];
  if (live === null && history.length === 0 && (old?.trail.length ?? 0) === 0 && report === null) return null;
  const view: DesktopSessionView = {
    uid: answer.uid,
    sessionId: live?.session_id ?? report?.sessionId ?? old?.sessionId ?? '',
    lifecycle: live?.lifecycle ?? old?.lifecycle ?? 'closed',
    reason: live !== null ? null : (old?.reason ?? null),
    roundsUsed: live?.rounds_used ?? old?.roundsUsed ?? 0,
    maxRounds: live?.max_rounds ?? old?.maxRounds ?? 0,
    deadlineAt: live?.deadline_at ?? old?.deadlineAt ?? null,
    lastAction: (live?.last_action as SessionAction | null | undefined) ?? old?.lastAction ?? null,
    history,
    trail: old?.trail ?? [],
    error: old?.error ?? null,
    desktopDelivery: old?.desktopDelivery ?? null,
    report: report?.steps ?? old?.report ?? null,
  };
  const liveCounts: Record<(typeof OPTIONAL_COUNTS)[number], unknown> = {
    fullscreen: live?.fullscreen,
    visionFrames: live?.vision_frames,
    framesUsed: live?.frames_used,
  };
  for (const key of OPTIONAL_COUNTS) {
    const value = liveCounts[key] ?? old?.[key];
    if (value !== undefined && value !== null) (view as unknown as Record<string, unknown>)[key] = value;
  }
  return view;
}

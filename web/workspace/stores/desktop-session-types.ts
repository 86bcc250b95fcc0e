// The desktop-session records the workspace store keeps: access requests awaiting the lawyer's
// answer and the live (or ended) sessions, one per user.
import type { SessionControlAction } from '../../shared/api';
import type { SessionRequestWindow } from '../chat/records';

export type { SessionControlAction } from '../../shared/api';

export type SessionRequestStatus = 'pending' | 'approved' | 'refused' | 'expired';

export interface SessionRequest {
  requestId: string;
  organizationId: string | null;
  windows: SessionRequestWindow[];
  expiresAt: string;
  defaults: { maxRounds: number; durationMs: number; visionFrames?: number };
  status: SessionRequestStatus;
  /** Shown instead of the status sentence. */
  error: string | null;
}

export interface SessionAction {
  tool: string;
  kind: string;
  state: string;
  digest: string;
  at: string;
}

/** One entry of the service's session record, as it sends it. */
export interface LedgerEntry {
  session_id?: string;
  tool: string;
  tool_class?: string | null;
  state: string;
  decision?: string | null;
  parameters?: Record<string, unknown> | null;
  agent?: string;
  created_at?: string;
}

export type SessionLifecycle = 'active' | 'paused' | 'taken_over' | 'closed';

export interface DesktopSessionView {
  uid: string;
  sessionId: string;
  lifecycle: SessionLifecycle | string;
  reason: string | null;
  roundsUsed: number;
  maxRounds: number;
  deadlineAt: string | null;
  lastAction: SessionAction | null;
  history: LedgerEntry[];
  /** Actions seen in live notices, newest first. */
  trail: SessionAction[];
  error: string | null;
  desktopDelivery: string | null;
  fullscreen?: boolean;
  visionFrames?: number;
  framesUsed?: number;
  report?: LedgerEntry[] | null;
}

export interface SessionAnswerOptions {
  windowIds?: number[];
  domains?: string[];
  durationMs?: number;
  maxRounds?: number;
  fullscreen?: boolean;
  visionFrames?: number;
}

export const CONTROL_LIFECYCLES: Record<SessionControlAction, SessionLifecycle> = {
  pause: 'paused',
  takeover: 'taken_over',
  resume: 'active',
  stop: 'closed',
};

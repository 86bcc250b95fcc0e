import { describe, expect, it } from 'vitest';
import type { SessionStatusNotice } from '../chat/records';
import { answerBody, viewFromLoad, viewFromStatus } from './desktop-session-records';
import type { DesktopSessionView, SessionAction } from './desktop-session-types';

const action = (at: string): SessionAction => ({ tool: 'mouse.click', kind: 'action', state: 'ok', digest: '', at });
const status = (lastAction: SessionAction | null, extra: Partial<SessionStatusNotice> = {}): SessionStatusNotice => ({
  uid: 'u', sessionId: 's', lifecycle: 'active', reason: '', roundsUsed: 1, maxRounds: 8, deadlineAt: '2026-01-01T10:00:00Z', lastAction, ...extra,
});

describe('the live trail', () => {
  it('a repeated last action adds no row; a new one goes in front', () => {
    const first = viewFromStatus(status(action('t1')), undefined);
    const repeated = viewFromStatus(status(action('t1')), first);
    const next = viewFromStatus(status(action('t2')), repeated);
    expect([first.trail, repeated.trail, next.trail].map((trail) => trail.map((a) => a.at))).toEqual([['t1'], ['t1'], ['t2', 't1']]);
  });

  it('the 51st distinct action pushes the oldest out', () => {
    let view: DesktopSessionView | undefined;
    for (let i = 1; i <= 51; i += 1) view = viewFromStatus(status(action(`t${i}`)), view);
    expect(view!.trail).toHaveLength(50);
    expect([view!.trail[0]!.at, view!.trail.at(-1)!.at]).toEqual(['t51', 't2']);
  });

  it('a notice keeps history and error, clears the delivery note and drops the old report', () => {
    const old = { ...viewFromStatus(status(null), undefined), history: [{ tool: 'x', state: 'ok' }], error: 'falhou', desktopDelivery: 'lost', report: [] };
    const view = viewFromStatus(status(null, { lifecycle: 'paused', fullscreen: true }), old);
    expect(view).toMatchObject({ lifecycle: 'paused', history: [{ tool: 'x' }], error: 'falhou', desktopDelivery: null, fullscreen: true });
    expect('report' in view).toBe(false);
  });
});

describe('a view load', () => {
  it('without a live session takes the report id from the history and keeps the old trail', () => {
    const old = viewFromStatus(status(action('t1'), { lifecycle: 'closed', reason: 'stopped' }), undefined);
    const view = viewFromLoad({ uid: 'u', session: null, history: [{ session_id: 's' }] }, old, { sessionId: 's', steps: [{ tool: 'y', state: 'ok' }] });
    expect(view).toMatchObject({ lifecycle: 'closed', reason: 'stopped', sessionId: 's', trail: [{ at: 't1' }], report: [{ tool: 'y' }] });
  });

  it('finding nothing at all gives no view', () => {
    expect(viewFromLoad({ uid: 'u', session: null, history: [] }, undefined, null)).toBeNull();
  });
});

describe('the answer body', () => {
  it.each([
    ['a refusal is only the refusal', false, { windowIds: [1], maxRounds: 3 }, { approved: false }],
    ['empty lists are left out', true, { windowIds: [], domains: [], durationMs: 60000, maxRounds: 8, fullscreen: false }, { approved: true, duration_ms: 60000, max_rounds: 8, fullscreen: false }],
  ])('%s', (_name, approved, options, body) => {
    expect(answerBody(approved, options)).toStrictEqual(body);
  });
});

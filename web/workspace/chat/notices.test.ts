import { describe, expect, it } from 'vitest';
import { toConfirmationRequest, toError, toSessionRequest, toSessionStatus } from './notices';

describe('payload defaults', () => {
  it('a confirmation request without a summary gets the empty lists and texts', () => {
    expect(toConfirmationRequest({ conversation_id: 'c', confirmation_id: 'k', tool: 'enviar_email' })).toEqual({
      conversationId: 'c', confirmationId: 'k', tool: 'enviar_email',
      summary: { to: [], cc: [], subject: '', bodyPreview: '', attendees: [], descriptionPreview: '' },
    });
    expect(toConfirmationRequest({ summary: { size_bytes: 12345, format: null, body_preview: 'Olá' } }).summary).toMatchObject({ sizeBytes: 12345, bodyPreview: 'Olá' });
    expect('format' in toConfirmationRequest({ summary: { format: null } }).summary).toBe(false);
  });

  it.each<[string, Record<string, unknown>, object]>([
    ['nothing sent', { request_id: 'r' }, { windows: [], count: 0, organizationId: null, defaults: { maxRounds: 8, durationMs: 60000 } }],
    ['windows without a count', { windows: [{ window_id: 1 }, { window_id: 2 }] }, { count: 2 }],
    ['vision frames sent', { defaults: { max_rounds: 3, vision_frames: 2 } }, { defaults: { maxRounds: 3, durationMs: 60000, visionFrames: 2 } }],
  ])('session request: %s', (_case, payload, expected) => expect(toSessionRequest(payload)).toMatchObject(expected));

  it('a session request without vision frames carries no such key; sent-only status keys stay absent', () => {
    expect('visionFrames' in toSessionRequest({}).defaults).toBe(false);
    const status = toSessionStatus({ uid: 'u', session_id: 's' });
    expect(status).toEqual({ uid: 'u', sessionId: 's', lastAction: null });
  });

  it('an error without a conversation keeps that key absent', () => {
    expect(toError({ code: 'x', message: 'm' })).toEqual({ code: 'x', message: 'm' });
  });
});

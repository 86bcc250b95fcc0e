// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { spawnStandIn } from '../../../tests/service/harness.mjs';
import { officeCalendarErrorText } from '../errors';
import { AWKWARD_ENCODED as ENC, AWKWARD_ID as ID, clientFor, expectWire, type WireCase } from './test-kit';

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

const CONNECT = {
  email: 'contato@escritorio.example',
  imap: { host: 'imap.example.com', port: 993, tls: true as const },
  smtp: { host: 'smtp.example.com', port: 465, tls: true as const },
  password: 'segredo',
  agent_can_read: true,
  agent_can_send: false,
};
const PERMISSIONS = { agent_can_read: false, agent_can_send: true };
const MINUTES = {
  meetingId: 'meet-1', title: 'Reunião', startedAt: '2024-03-08T10:00:00.000Z', durationMs: 60000,
  segments: [{ startMs: 0, endMs: 900, speaker: 'Ana', text: 'Bom dia.', uncertain: false }],
};

const WIRE: WireCase[] = [
  { name: 'getEmailAccount', call: (c) => c.getEmailAccount(), method: 'GET', url: '/office/email', body: null },
  { name: 'getEmailAccountView', call: (c) => c.getEmailAccountView(), method: 'GET', url: '/office/email', body: null },
  { name: 'connectEmailAccount', call: (c) => c.connectEmailAccount(CONNECT), method: 'PUT', url: '/office/email', body: CONNECT },
  { name: 'updateEmailPermissions', call: (c) => c.updateEmailPermissions(PERMISSIONS), method: 'PUT', url: '/office/email/permissions', body: PERMISSIONS },
  { name: 'disconnectEmailAccount', call: (c) => c.disconnectEmailAccount(), method: 'DELETE', url: '/office/email', body: null },
  { name: 'getEmailOAuthAuthorizeUrl', call: (c) => c.getEmailOAuthAuthorizeUrl('google'), method: 'GET', url: '/office/email/oauth/google/authorize', body: null },
  { name: 'getPersonalEmailOAuthAuthorizeUrl', call: (c) => c.getPersonalEmailOAuthAuthorizeUrl('microsoft'), method: 'GET', url: '/office/email/oauth/microsoft/authorize/personal', body: null },
  { name: 'disconnectPersonalEmailAccount', call: (c) => c.disconnectPersonalEmailAccount(), method: 'DELETE', url: '/office/email/personal', body: null },
  { name: 'getCalendarAccount', call: (c) => c.getCalendarAccount(), method: 'GET', url: '/office/calendar', body: null },
  { name: 'getCalendarAccountView', call: (c) => c.getCalendarAccountView(), method: 'GET', url: '/office/calendar', body: null },
  { name: 'updateCalendarPermissions', call: (c) => c.updateCalendarPermissions(PERMISSIONS), method: 'PUT', url: '/office/calendar/permissions', body: PERMISSIONS },
  { name: 'disconnectCalendarAccount', call: (c) => c.disconnectCalendarAccount(), method: 'DELETE', url: '/office/calendar', body: null },
  { name: 'getCalendarOAuthAuthorizeUrl', call: (c) => c.getCalendarOAuthAuthorizeUrl('google'), method: 'GET', url: '/office/calendar/oauth/google/authorize', body: null },
  { name: 'getPersonalCalendarOAuthAuthorizeUrl', call: (c) => c.getPersonalCalendarOAuthAuthorizeUrl('google'), method: 'GET', url: '/office/calendar/oauth/google/authorize/personal', body: null },
  { name: 'disconnectPersonalCalendarAccount', call: (c) => c.disconnectPersonalCalendarAccount(), method: 'DELETE', url: '/office/calendar/personal', body: null },
  {
    name: 'listCalendarEvents',
    call: (c) => c.listCalendarEvents('2024-02-25T03:00:00.000Z', '2024-04-07T03:00:00+00:00'),
    method: 'GET',
    url: '/office/calendar/events?time_min=2024-02-25T03%3A00%3A00.000Z&time_max=2024-04-07T03%3A00%3A00%2B00%3A00',
    body: null,
  },
  { name: 'listJobs', call: (c) => c.listJobs(), method: 'GET', url: '/jobs', body: null },
  {
    name: 'createJob',
    call: (c) => c.createJob({ conversation_id: 'conv-1', prompt: 'Resumo', schedule: '0 12 * * 1' }),
    method: 'POST',
    url: '/jobs',
    body: { conversation_id: 'conv-1', prompt: 'Resumo', schedule: '0 12 * * 1' },
  },
  { name: 'pauseJob', call: (c) => c.pauseJob(ID), method: 'POST', url: `/jobs/${ENC}/pause`, body: null },
  { name: 'resumeJob', call: (c) => c.resumeJob(ID), method: 'POST', url: `/jobs/${ENC}/resume`, body: null },
  { name: 'deleteJob', call: (c) => c.deleteJob(ID), method: 'DELETE', url: `/jobs/${ENC}`, body: null },
  { name: 'generateMeetingMinutes', call: (c) => c.generateMeetingMinutes(MINUTES), method: 'POST', url: '/meetings/minutes', body: MINUTES },
  {
    name: 'exportMeetingMinutes',
    call: (c) => c.exportMeetingMinutes({ markdown: '# Ata', filename: 'ata', format: 'pdf' }),
    method: 'POST',
    url: '/meetings/export',
    body: { markdown: '# Ata', filename: 'ata', format: 'pdf' },
  },
];

describe('office e-mail and calendar, jobs and minutes on the wire', () => {
  it.each(WIRE.map((wire) => [wire.name, wire] as const))('%s', (_name, wire) => expectWire(standIn, wire));
});

describe('against the stand-in', () => {
  it('the account and its view share a path and differ in what they answer', async () => {
    const client = clientFor(standIn.url);
    const account = await client.connectEmailAccount(CONNECT);
    expect(account).toMatchObject({ connected: true, email: CONNECT.email, agent_can_read: true, agent_can_send: false });
    expect(await client.getEmailAccount()).toMatchObject({ connected: true });
    expect(await client.getEmailAccountView()).toMatchObject({ email: { oauth: { google: true } }, personal: null });
    expect(await client.getEmailOAuthAuthorizeUrl('google')).toMatch(/^https:\/\//);
  });

  it('an unconnected calendar maps to the connect text', async () => {
    const failure = await clientFor(standIn.url).listCalendarEvents('2024-03-01T00:00:00Z', '2024-04-01T00:00:00Z').catch((e: unknown) => e);
    expect(failure).toMatchObject({ status: 404, code: 'calendar_not_connected' });
    expect(officeCalendarErrorText(failure as never)).toBe('Nenhuma agenda conectada — conecte a agenda do escritório antes de continuar.');
  });

  it('a job lives through pause, resume and delete', async () => {
    const client = clientFor(standIn.url);
    const job = await client.createJob({ conversation_id: 'conv-1', prompt: 'Resumo', schedule: '0 12 * * 1' });
    expect((await client.pauseJob(job.id)).enabled).toBe(false);
    expect((await client.resumeJob(job.id)).enabled).toBe(true);
    await client.deleteJob(job.id);
    expect(await client.listJobs()).toEqual([]);
  });

  it('minutes come back as Markdown and exports as Base64 with a media type', async () => {
    const client = clientFor(standIn.url);
    expect((await client.generateMeetingMinutes(MINUTES)).minutesMarkdown).toContain('Bom dia.');
    const exported = await client.exportMeetingMinutes({ markdown: '# Ata', filename: 'ata', format: 'pdf' });
    // A PDF document of the minutes' text (read back with a PDF reader in the stand-in's own tests).
    expect(atob(exported.base64)).toMatch(/^%PDF-1\.\d\n[\s\S]*\(Ata\) Tj[\s\S]*%%EOF\n$/);
    expect(exported.mime).toBe('application/pdf');
  });
});

// The office's e-mail and calendar accounts, scheduled jobs and meeting minutes.
// Account records are snake_case both ways; the minutes payloads are camelCase.
import type { ApiTransport } from './transport';
import { json } from './transport';
import { path, withQuery } from './path';

export type Provider = 'google' | 'microsoft';

export interface MailAccount {
  connected: boolean;
  email: string;
  provider: string | null;
  connected_at: string | null;
  agent_can_read: boolean;
  agent_can_send: boolean;
}

export interface ProviderAvailability {
  google: boolean;
  microsoft: boolean;
}

export interface CalendarAccount extends MailAccount {
  oauth: ProviderAvailability;
}

export interface PersonalAccount {
  email: string;
  provider: string | null;
  connected_at: string | null;
  agent_can_read: boolean;
  agent_can_send: boolean;
}

export interface EmailAccountView {
  email: MailAccount & { oauth: ProviderAvailability };
  personal: PersonalAccount | null;
}

export interface CalendarAccountView {
  calendar: CalendarAccount;
  personal: PersonalAccount | null;
}

export interface MailServer {
  host: string;
  port: number;
  tls: true;
}

export interface MailConnect {
  email: string;
  imap: MailServer;
  smtp: MailServer;
  password: string;
  agent_can_read: boolean;
  agent_can_send: boolean;
}

export interface AgentPermissions {
  agent_can_read: boolean;
  agent_can_send: boolean;
}

export interface CalendarEvent {
  id: string;
  title: string;
  start: string;
  end: string;
  all_day: boolean;
  location: string | null;
  attendees: unknown[];
  description_preview: string | null;
  web_link: string | null;
}

export interface CalendarEvents {
  events: CalendarEvent[];
  truncated: boolean;
}

export interface Job {
  id: string;
  prompt: string;
  schedule: string;
  enabled: boolean;
  pauseReason: string | null;
  nextRunAt: string | null;
  lastRunAt: string | null;
  lastStatus: string | null;
  lastError: string | null;
}

export interface JobCreate {
  conversation_id: string;
  prompt: string;
  schedule: string;
}

export interface MinutesSegment {
  startMs: number;
  endMs: number;
  speaker: string;
  text: string;
  uncertain: boolean;
}

export interface MinutesRequest {
  meetingId: string;
  title: string;
  startedAt: string;
  durationMs: number;
  segments: MinutesSegment[];
}

export interface MinutesAnswer {
  minutesMarkdown: string;
}

export interface MinutesExportRequest {
  markdown: string;
  filename: string;
  format: string;
}

export interface MinutesExport {
  base64: string;
  mime: string;
}

const EVENTS_MS = 90000;
const MINUTES_MS = 200000;

function permissionsBody(permissions: AgentPermissions): string {
  return json({ agent_can_read: permissions.agent_can_read, agent_can_send: permissions.agent_can_send });
}

export const officeApi = {
  async getEmailAccount(this: ApiTransport): Promise<MailAccount> {
    return (await this.send('/office/email')).field<MailAccount>('email');
  },
  async getEmailAccountView(this: ApiTransport): Promise<EmailAccountView> {
    return (await this.send('/office/email')).whole<EmailAccountView>();
  },
  async connectEmailAccount(this: ApiTransport, account: MailConnect): Promise<MailAccount> {
    return (await this.send('/office/email', { method: 'PUT', body: json(account) })).field<MailAccount>('email');
  },
  async updateEmailPermissions(this: ApiTransport, permissions: AgentPermissions): Promise<MailAccount> {
    const body = permissionsBody(permissions);
    return (await this.send('/office/email/permissions', { method: 'PUT', body })).field<MailAccount>('email');
  },
  async disconnectEmailAccount(this: ApiTransport): Promise<void> {
    await this.send('/office/email', { method: 'DELETE' });
  },
  async getEmailOAuthAuthorizeUrl(this: ApiTransport, provider: Provider): Promise<string> {
    return (await this.send(path`/office/email/oauth/${provider}/authorize`)).text('url');
  },
  async getPersonalEmailOAuthAuthorizeUrl(this: ApiTransport, provider: Provider): Promise<string> {
    return (await this.send(path`/office/email/oauth/${provider}/authorize/personal`)).text('url');
  },
  async disconnectPersonalEmailAccount(this: ApiTransport): Promise<void> {
    await this.send('/office/email/personal', { method: 'DELETE' });
  },
  async getCalendarAccount(this: ApiTransport): Promise<CalendarAccount> {
    return (await this.send('/office/calendar')).field<CalendarAccount>('calendar');
  },
  async getCalendarAccountView(this: ApiTransport): Promise<CalendarAccountView> {
    return (await this.send('/office/calendar')).whole<CalendarAccountView>();
  },
  async updateCalendarPermissions(this: ApiTransport, permissions: AgentPermissions): Promise<CalendarAccount> {
    const body = permissionsBody(permissions);
    return (await this.send('/office/calendar/permissions', { method: 'PUT', body })).field<CalendarAccount>('calendar');
  },
  async disconnectCalendarAccount(this: ApiTransport): Promise<void> {
    await this.send('/office/calendar', { method: 'DELETE' });
  },
  async getCalendarOAuthAuthorizeUrl(this: ApiTransport, provider: Provider): Promise<string> {
    return (await this.send(path`/office/calendar/oauth/${provider}/authorize`)).text('url');
  },
  async getPersonalCalendarOAuthAuthorizeUrl(this: ApiTransport, provider: Provider): Promise<string> {
    return (await this.send(path`/office/calendar/oauth/${provider}/authorize/personal`)).text('url');
  },
  async disconnectPersonalCalendarAccount(this: ApiTransport): Promise<void> {
    await this.send('/office/calendar/personal', { method: 'DELETE' });
  },
  async listCalendarEvents(this: ApiTransport, start: string, end: string): Promise<CalendarEvents> {
    const url = withQuery('/office/calendar/events', [['time_min', start], ['time_max', end]]);
    return (await this.send(url, {}, EVENTS_MS)).field<CalendarEvents>('calendar_events');
  },
  async listJobs(this: ApiTransport): Promise<Job[]> {
    return (await this.send('/jobs')).list<Job>('jobs');
  },
  async createJob(this: ApiTransport, job: JobCreate): Promise<Job> {
    const body = json({ conversation_id: job.conversation_id, prompt: job.prompt, schedule: job.schedule });
    return (await this.send('/jobs', { method: 'POST', body })).field<Job>('job');
  },
  async pauseJob(this: ApiTransport, jobId: string): Promise<Job> {
    return (await this.send(path`/jobs/${jobId}/pause`, { method: 'POST' })).field<Job>('job');
  },
  async resumeJob(this: ApiTransport, jobId: string): Promise<Job> {
    return (await this.send(path`/jobs/${jobId}/resume`, { method: 'POST' })).field<Job>('job');
  },
  async deleteJob(this: ApiTransport, jobId: string): Promise<void> {
    await this.send(path`/jobs/${jobId}`, { method: 'DELETE' });
  },
  async generateMeetingMinutes(this: ApiTransport, request: MinutesRequest): Promise<MinutesAnswer> {
    return (await this.send('/meetings/minutes', { method: 'POST', body: json(request) }, MINUTES_MS)).whole<MinutesAnswer>();
  },
  async exportMeetingMinutes(this: ApiTransport, request: MinutesExportRequest): Promise<MinutesExport> {
    return (await this.send('/meetings/export', { method: 'POST', body: json(request) }, MINUTES_MS)).whole<MinutesExport>();
  },
};

export type OfficeApi = typeof officeApi;

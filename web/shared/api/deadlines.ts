// Procedural deadlines, the office's knowledge graph and desktop sessions.
// Deadline and knowledge answers are camelCase, their bodies snake_case;
// desktop-session answers and bodies are snake_case.
import type { ApiTransport } from './transport';
import { json } from './transport';
import { path, withQuery } from './path';

export interface Deadline {
  id: string;
  caseId: string;
  caseTitle: string | null;
  cnj: string;
  description: string;
  movementDate: string | null;
  days: number | null;
  businessDays: boolean;
  dueDate: string | null;
  daysRemaining: number | null;
  state: string;
  createdAt: string;
}

export interface DeadlineAnalysis {
  running: boolean;
  analyzed: number;
  total: number;
  failed: number;
  detected: number;
  finishedAt: string | null;
}

export interface KnowledgeOverview {
  workspace: { configured: boolean };
  pendingReview: number;
}

export type KnowledgeScope = 'office' | 'case' | 'public';

export interface KnowledgeAnswer {
  answer?: string;
  sources?: Array<{ uri: string; title: string | null }>;
  error?: string;
}

export interface Finding {
  id: string;
  statement: string;
  status: string;
  verificationStatus: string;
  confidence: number | null;
  ontologyVersion: string;
  graphId: string;
}

export interface FindingsQuery {
  caseId?: string;
  statuses?: string[];
  limit?: number;
  offset?: number;
}

export interface Evidence {
  documentId?: string;
  sourceId?: string;
  pageFrom: number | null;
  sectionPath: string;
  passage: string;
}

export interface Provenance {
  canonical: { evidence: Evidence[] } | null;
  graph: Record<string, unknown> | null;
}

export interface Publication {
  id: string;
  itemCount: number;
}

export type SessionResponse =
  | { approved: false }
  | {
      approved: true;
      window_ids?: number[];
      domains?: string[];
      duration_ms?: number;
      max_rounds?: number;
      fullscreen?: boolean;
      vision_frames?: number;
    };

export type SessionControlAction = 'pause' | 'takeover' | 'resume' | 'stop';

export interface ControlAnswer {
  lifecycle: string | null;
  kind: string;
  desktop_delivery: unknown;
}

export interface ActiveSession {
  session_id: string;
  lifecycle: string;
  rounds_used: number;
  max_rounds: number;
  deadline_at: string | null;
  last_action: unknown;
  fullscreen?: boolean;
  vision_frames?: number;
  frames_used?: number;
}

export interface SessionView {
  uid: string;
  session: ActiveSession | null;
  history: Array<{ session_id: string; [key: string]: unknown }>;
}

export interface SessionReport {
  steps: unknown[];
}

const EMPTY = json({});

// Only the keys that were chosen travel: a refusal is {approved: false} alone.
function sessionResponseBody(response: SessionResponse): string {
  if (!response.approved) return json({ approved: false });
  const body: Record<string, unknown> = { approved: true };
  if (response.window_ids && response.window_ids.length > 0) body.window_ids = response.window_ids;
  if (response.domains && response.domains.length > 0) body.domains = response.domains;
  for (const key of ['duration_ms', 'max_rounds', 'fullscreen', 'vision_frames'] as const) {
    if (response[key] !== undefined) body[key] = response[key];
  }
  return json(body);
}

function caseIdBody(caseId: string | undefined): string {
  return caseId === undefined ? EMPTY : json({ case_id: caseId });
}

export const deadlinesApi = {
  async listDeadlines(this: ApiTransport): Promise<Deadline[]> {
    return (await this.send('/deadlines')).list<Deadline>('deadlines');
  },
  async analyzeDeadlines(this: ApiTransport): Promise<DeadlineAnalysis> {
    return (await this.send('/deadlines/analyze', { method: 'POST', body: EMPTY })).whole<DeadlineAnalysis>();
  },
  async analyzeDeadlinesStatus(this: ApiTransport): Promise<DeadlineAnalysis> {
    return (await this.send('/deadlines/analyze/status')).whole<DeadlineAnalysis>();
  },
  async editDeadline(this: ApiTransport, deadlineId: string, days: number): Promise<Deadline> {
    return (await this.send(path`/deadlines/${deadlineId}/edit`, { method: 'POST', body: json({ days }) })).field<Deadline>('deadline');
  },
  async confirmDeadline(this: ApiTransport, deadlineId: string): Promise<Deadline> {
    return (await this.send(path`/deadlines/${deadlineId}/confirm`, { method: 'POST', body: EMPTY })).field<Deadline>('deadline');
  },
  async discardDeadline(this: ApiTransport, deadlineId: string): Promise<Deadline> {
    return (await this.send(path`/deadlines/${deadlineId}/discard`, { method: 'POST', body: EMPTY })).field<Deadline>('deadline');
  },
  async knowledgeOverview(this: ApiTransport): Promise<KnowledgeOverview> {
    return (await this.send('/knowledge/overview')).whole<KnowledgeOverview>();
  },
  async knowledgeAsk(
    this: ApiTransport,
    request: { question: string; scope: KnowledgeScope; caseId?: string | null },
  ): Promise<KnowledgeAnswer> {
    const body: Record<string, unknown> = { question: request.question, scope: request.scope };
    if (request.caseId) body.case_id = request.caseId;
    return (await this.send('/knowledge/query', { method: 'POST', body: json(body) })).whole<KnowledgeAnswer>();
  },
  async knowledgeFindings(this: ApiTransport, query: FindingsQuery = {}): Promise<{ items: Finding[]; total: number }> {
    const url = withQuery('/knowledge/findings', [
      ['case_id', query.caseId],
      ['status', query.statuses && query.statuses.length > 0 ? query.statuses.join(',') : undefined],
      ['limit', query.limit],
      ['offset', query.offset],
    ]);
    return (await this.send(url)).whole<{ items: Finding[]; total: number }>();
  },
  async approveKnowledgeFinding(this: ApiTransport, findingId: string): Promise<unknown> {
    return this.request(path`/knowledge/findings/${findingId}/approve`, { method: 'POST', body: EMPTY });
  },
  async rejectKnowledgeFinding(this: ApiTransport, findingId: string, reason: string): Promise<unknown> {
    return this.request(path`/knowledge/findings/${findingId}/reject`, { method: 'POST', body: json({ reason }) });
  },
  async knowledgeProvenance(this: ApiTransport, findingId: string): Promise<Provenance> {
    return (await this.send(path`/knowledge/provenance/${findingId}`)).whole<Provenance>();
  },
  async publishKnowledge(this: ApiTransport, options: { caseId?: string } = {}): Promise<Publication> {
    return (await this.send('/knowledge/publications', { method: 'POST', body: caseIdBody(options.caseId) })).whole<Publication>();
  },
  async knowledgePublication(this: ApiTransport, publicationId: string): Promise<unknown> {
    return this.request(path`/knowledge/publications/${publicationId}`);
  },
  async knowledgeJob(this: ApiTransport, jobId: string): Promise<unknown> {
    return this.request(path`/knowledge/jobs/${jobId}`);
  },
  async knowledgeSources(this: ApiTransport, caseId?: string): Promise<unknown[]> {
    return (await this.send(withQuery('/knowledge/sources', [['case_id', caseId]]))).list<unknown>('sources');
  },
  async knowledgeRelationships(this: ApiTransport, entity: string, caseId?: string): Promise<unknown> {
    return this.request(withQuery('/knowledge/relationships', [['entity', entity], ['case_id', caseId]]));
  },
  async knowledgeRelatedCases(this: ApiTransport, caseId: string): Promise<unknown> {
    return this.request(withQuery('/knowledge/related-cases', [['case_id', caseId]]));
  },
  async reprocessKnowledgeDocument(this: ApiTransport, documentId: string, caseId?: string): Promise<unknown> {
    return this.request(path`/knowledge/documents/${documentId}/reprocess`, { method: 'POST', body: caseIdBody(caseId) });
  },
  async respondDesktopSession(this: ApiTransport, requestId: string, response: SessionResponse): Promise<{ status: string }> {
    const url = path`/desktop/sessions/requests/${requestId}/respond`;
    return (await this.send(url, { method: 'POST', body: sessionResponseBody(response) })).whole<{ status: string }>();
  },
  async respondDesktopSessionControl(this: ApiTransport, action: SessionControlAction): Promise<ControlAnswer> {
    return (await this.send('/desktop/sessions/controls', { method: 'POST', body: json({ action }) })).whole<ControlAnswer>();
  },
  async getDesktopSessionView(this: ApiTransport): Promise<SessionView> {
    return (await this.send('/desktop/sessions/view')).whole<SessionView>();
  },
  async getDesktopSessionReport(this: ApiTransport, sessionId: string): Promise<SessionReport> {
    return (await this.send(path`/desktop/sessions/${sessionId}/report`)).whole<SessionReport>();
  },
};

export type DeadlinesApi = typeof deadlinesApi;

// Organisation, court processes, cases, conversations, search, activity and memories.
// Answers are camelCase; request bodies are small objects.
import type { ApiTransport } from './transport';
import { json } from './transport';
import { path, withQuery } from './path';

export interface Organization {
  id: string;
  name: string;
  organizationId: string;
  createdBy: string;
}

export interface ProcessPartyRole {
  label: string;
  pole: string;
}

export interface ProcessRecord {
  cnj: string;
  court: string | null;
  courtUnit: string | null;
  state: string | null;
  lastMovementDate: string | null;
  movementCount: number | null;
  activePoleTitle: string | null;
  passivePoleTitle: string | null;
  parties: Array<{ name: string; document: string | null; roles: ProcessPartyRole[]; lawyers: string[] }>;
  movements: Array<{ date: string; type: string | null; content: string | null; sourceName: string | null }>;
}

export interface CaseProcessSummary {
  court: string | null;
  courtUnit: string | null;
  state: string | null;
  lastMovementDate: string | null;
  movementCount: number | null;
  partiesCount: number;
  movementsStored: number;
}

export interface Case {
  id: string;
  title: string | null;
  cnj: string | null;
  createdAt: string;
  archivedAt: string | null;
  process: CaseProcessSummary | null;
}

export interface CaseParty {
  id: string;
  name: string;
  document: string | null;
  personType: string | null;
  roles: Array<{ type: string; label: string | null; pole: string | null }>;
  lawyers: string[];
}

export interface CaseMovement {
  id: string;
  date: string;
  type: string | null;
  sourceName: string | null;
  content: string | null;
}

export interface CaseDetail extends Omit<Case, 'process'> {
  process: { parties: CaseParty[]; movements: CaseMovement[]; movementsStored: number; movementCount: number | null } | null;
}

export interface OabImportResult {
  imported: number;
  updated: number;
  truncated: boolean;
}

export interface CnjImportResult {
  imported: boolean;
  cnj: string;
}

export interface PartyIndex {
  parties: Array<{ name: string; cases: Array<{ caseId: string; cnj: string; title: string | null; pole: string | null }> }>;
  casesRead: number;
}

export interface ConversationSummary {
  id: string;
  title: string;
  caseId: string;
  createdAt: string;
  updatedAt: string;
}

export interface MessageFile {
  documentId: string;
  filename: string;
  kind: 'image' | 'document' | string;
}

export interface ConversationMessage {
  id: string;
  role: 'USER' | 'AI' | string;
  createdAt: string;
  content: string;
  citations: Array<{ label: string; sourceRef: string }>;
  requiresHumanReview: boolean;
  attachments: MessageFile[];
  artifacts?: MessageFile[];
}

export interface Conversation {
  caseId: string;
  messages: ConversationMessage[];
}

export interface SearchHit {
  type: 'case' | 'process' | 'party' | 'document' | 'memory' | string;
  id: string;
  title: string;
  snippet: string;
}

export interface ActivityEvent {
  id: string;
  event: string;
  detail: { filename?: string; cnj?: string; oab?: string; [key: string]: unknown };
  createdAt: string;
}

export interface Memory {
  id: string;
  content: string;
  kind: string;
  metadata: { origin?: string; [key: string]: unknown };
  createdAt: string;
}

export type SearchMode = 'case' | 'office';

const LONG_MS = 90000;

export const organizationApi = {
  async readCurrentOrganization(this: ApiTransport): Promise<Organization> {
    return (await this.send('/organizations/current')).whole<Organization>();
  },
  async updateCurrentOrganization(this: ApiTransport, name: string): Promise<unknown> {
    return this.request('/organizations/current', { method: 'PUT', body: json({ name }) });
  },
  async lookupProcess(this: ApiTransport, cnj: string): Promise<ProcessRecord> {
    return (await this.send('/processes/lookup', { method: 'POST', body: json({ cnj }) }, LONG_MS)).whole<ProcessRecord>();
  },
  async searchProcesses(this: ApiTransport, query: Record<string, unknown>): Promise<unknown> {
    return this.request('/processes/search', { method: 'POST', body: json(query) }, LONG_MS);
  },
  async listCases(this: ApiTransport): Promise<Case[]> {
    return (await this.send('/cases')).list<Case>('cases');
  },
  async importCasesFromOab(this: ApiTransport, oab?: string): Promise<OabImportResult> {
    const body = oab === undefined ? {} : { oab };
    return (await this.send('/cases/import-from-oab', { method: 'POST', body: json(body) }, LONG_MS)).field<OabImportResult>('result');
  },
  async importCaseByCnj(this: ApiTransport, cnj: string): Promise<CnjImportResult> {
    return (await this.send('/cases/import-by-cnj', { method: 'POST', body: json({ cnj }) }, LONG_MS)).field<CnjImportResult>('result');
  },
  async archiveCase(this: ApiTransport, caseId: string): Promise<Case> {
    return (await this.send(path`/cases/${caseId}/archive`, { method: 'POST' })).field<Case>('case');
  },
  async restoreCase(this: ApiTransport, caseId: string): Promise<Case> {
    return (await this.send(path`/cases/${caseId}/restore`, { method: 'POST' })).field<Case>('case');
  },
  async getCaseDetail(this: ApiTransport, caseId: string): Promise<CaseDetail> {
    return (await this.send(path`/cases/${caseId}`)).field<CaseDetail>('case');
  },
  async listCaseParties(this: ApiTransport): Promise<PartyIndex> {
    return (await this.send('/cases/parties')).whole<PartyIndex>();
  },
  async listConversations(this: ApiTransport): Promise<ConversationSummary[]> {
    return (await this.send('/conversations')).array<ConversationSummary>();
  },
  async getConversation(this: ApiTransport, conversationId: string): Promise<Conversation> {
    return (await this.send(path`/conversations/${conversationId}`)).whole<Conversation>();
  },
  async searchContext(this: ApiTransport, query: string, caseId: string, mode: SearchMode = 'case'): Promise<{ results: SearchHit[] }> {
    const url = withQuery('/search', [['q', query], ['caseId', caseId], ['mode', mode === 'office' ? 'office' : undefined]]);
    return (await this.send(url)).whole<{ results: SearchHit[] }>();
  },
  async listActivity(this: ApiTransport): Promise<{ events: ActivityEvent[] }> {
    return (await this.send('/activity')).whole<{ events: ActivityEvent[] }>();
  },
  async listMemories(this: ApiTransport, caseId?: string): Promise<{ memories: Memory[] }> {
    return (await this.send(withQuery('/memories', [['caseId', caseId]]))).whole<{ memories: Memory[] }>();
  },
};

export type OrganizationApi = typeof organizationApi;

// Which component draws each view. Views still to come show the one "not available yet"
// placeholder; each arrives by replacing its own row.
import type { ComponentType } from 'react';
import { ActivityView } from '../views/activity/ActivityView';
import { AgendaView } from '../views/agenda/AgendaView';
import { CallPlaceholderView } from '../views/call/CallPlaceholderView';
import { CasesView } from '../views/cases/CasesView';
import { ClientsView } from '../views/clients/ClientsView';
import { ConversationList } from '../views/conversations/ConversationList';
import { DeadlinesView } from '../views/deadlines/DeadlinesView';
import { DocumentsView } from '../views/documents/DocumentsView';
import { HomeView } from '../views/home/HomeView';
import { KnowledgeView } from '../views/knowledge/KnowledgeView';
import { MeetingsView } from '../views/meetings/MeetingsView';
import { MemoryView } from '../views/memory/MemoryView';
import { SignaturesView } from '../views/signatures/SignaturesView';
import { ProcessesView } from '../views/processes/ProcessesView';
import { SettingsView } from '../views/settings/SettingsView';
import type { ViewId } from '../stores/workspace-types';

export { ConversationView } from '../views/conversation/ConversationView';

export const VIEW_COMPONENTS: Record<ViewId, ComponentType> = {
  home: HomeView,
  cases: CasesView,
  processes: ProcessesView,
  documents: DocumentsView,
  clients: ClientsView,
  deadlines: DeadlinesView,
  agenda: AgendaView,
  memory: MemoryView,
  knowledge: KnowledgeView,
  signatures: SignaturesView,
  reunioes: MeetingsView,
  activity: ActivityView,
  settings: SettingsView,
  call: CallPlaceholderView,
  conversations: ConversationList,
};

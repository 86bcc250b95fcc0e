// Which component draws each view. Views still to come show the one "not available yet"
// placeholder; each arrives by replacing its own row.
import type { ComponentType } from 'react';
import { ActivityView } from '../views/activity/ActivityView';
import { AgendaView } from '../views/agenda/AgendaView';
import { CallPlaceholderView } from '../views/call/CallPlaceholderView';
import { ConversationList } from '../views/conversations/ConversationList';
import { DocumentsView } from '../views/documents/DocumentsView';
import { HomeView } from '../views/home/HomeView';
import { MeetingsView } from '../views/meetings/MeetingsView';
import { UnavailableView } from '../views/unavailable/UnavailableView';
import type { ViewId } from '../stores/workspace-types';

export { ConversationView } from '../views/conversation/ConversationView';

// The settings view draws its own header, so its placeholder brings the title itself.
function UnavailableSettings() {
  return <UnavailableView title="Configurações" />;
}

export const VIEW_COMPONENTS: Record<ViewId, ComponentType> = {
  home: HomeView,
  cases: UnavailableView,
  processes: UnavailableView,
  documents: DocumentsView,
  clients: UnavailableView,
  deadlines: UnavailableView,
  agenda: AgendaView,
  memory: UnavailableView,
  knowledge: UnavailableView,
  signatures: UnavailableView,
  reunioes: MeetingsView,
  activity: ActivityView,
  settings: UnavailableSettings,
  call: CallPlaceholderView,
  conversations: ConversationList,
};

// The workspace's views in sidebar order: where each sits in the sidebar, its label (also the
// top bar's title) and the page frame the view switch puts around it. The sidebar, the top bar
// and the view switch all read this one table.
import {
  Activity,
  Brain,
  Briefcase,
  CalendarClock,
  CalendarDays,
  FileText,
  House,
  MessagesSquare,
  Mic,
  Network,
  PhoneCall,
  Scale,
  Settings,
  Signature,
  Users,
  type LucideIcon,
} from 'lucide-react';
import type { Route, ViewId } from '../stores/workspace-types';

export type SidebarSection = 'spaces' | 'intelligence';

export interface ViewEntry {
  id: ViewId;
  section: SidebarSection;
  label: string;
  icon: LucideIcon;
  /** Absent for views that draw their own header. */
  frame?: { title: string; subtitle: string };
}

export const VIEWS: readonly ViewEntry[] = [
  { id: 'home', section: 'spaces', label: 'Início', icon: House },
  {
    id: 'cases',
    section: 'spaces',
    label: 'Meus casos',
    icon: Briefcase,
    frame: { title: 'Meus casos', subtitle: 'Casos do escritório, atualizados da fonte processual pela OAB do perfil' },
  },
  {
    id: 'processes',
    section: 'spaces',
    label: 'Processos',
    icon: Scale,
    frame: { title: 'Processos', subtitle: 'Consulta por número CNJ — provedor processual do escritório' },
  },
  { id: 'documents', section: 'spaces', label: 'Documentos', icon: FileText },
  {
    id: 'clients',
    section: 'spaces',
    label: 'Clientes',
    icon: Users,
    frame: { title: 'Clientes', subtitle: 'Pessoas físicas e jurídicas atendidas' },
  },
  {
    id: 'deadlines',
    section: 'spaces',
    label: 'Prazos',
    icon: CalendarClock,
    frame: { title: 'Prazos', subtitle: 'Prazos processuais do escritório' },
  },
  {
    id: 'agenda',
    section: 'spaces',
    label: 'Agenda',
    icon: CalendarDays,
    frame: { title: 'Agenda', subtitle: 'Eventos da agenda conectada do escritório' },
  },
  {
    id: 'memory',
    section: 'spaces',
    label: 'Memória do escritório',
    icon: Brain,
    frame: { title: 'Memória do escritório', subtitle: 'Conhecimento institucional indexado' },
  },
  {
    id: 'knowledge',
    section: 'spaces',
    label: 'Conhecimento',
    icon: Network,
    frame: { title: 'Conhecimento', subtitle: 'Grafo semântico do escritório: busca, revisão e publicação' },
  },
  {
    id: 'signatures',
    section: 'spaces',
    label: 'Assinaturas',
    icon: Signature,
    frame: { title: 'Assinaturas', subtitle: 'Pedidos, acompanhamento e trilha de auditoria' },
  },
  {
    id: 'reunioes',
    section: 'spaces',
    label: 'Reuniões',
    icon: Mic,
    frame: { title: 'Reuniões', subtitle: 'Gravação, transcrição local e ata de reuniões' },
  },
  {
    id: 'activity',
    section: 'spaces',
    label: 'Atividade',
    icon: Activity,
    frame: { title: 'Atividade', subtitle: 'Eventos do escritório' },
  },
  { id: 'settings', section: 'spaces', label: 'Configurações', icon: Settings },
  { id: 'call', section: 'intelligence', label: 'Call Intelligence', icon: PhoneCall },
  {
    id: 'conversations',
    section: 'intelligence',
    label: 'Conversas com IA',
    icon: MessagesSquare,
    frame: { title: 'Conversas com IA', subtitle: 'Histórico de conversas com o Ilvara' },
  },
];

const BY_ID = new Map<string, ViewEntry>(VIEWS.map((entry) => [entry.id, entry]));

export function viewEntry(id: string): ViewEntry | undefined {
  return BY_ID.get(id);
}

export const CONVERSATION_TITLE = 'Conversa';

/** The top bar's title: the view's label, "Conversa" for a conversation, empty for an unknown view. */
export function routeTitle(route: Route): string {
  if (route.kind === 'conversation') return CONVERSATION_TITLE;
  return viewEntry(route.view)?.label ?? '';
}

/** Whether a sidebar item is the current one: conversations count for their list's item. */
export function isItemActive(id: ViewId, route: Route): boolean {
  if (id === 'conversations') return route.kind === 'conversation' || route.view === 'conversations';
  return route.kind === 'view' && route.view === id;
}

/** The context panel stands beside the home view and conversations only. */
export function showsContextPanel(route: Route): boolean {
  return route.kind === 'conversation' || route.view === 'home';
}

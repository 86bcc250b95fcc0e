// What the palette lists: the fixed destinations and actions, filtered by the folded query,
// followed by the service's hits grouped by type.
import { Brain, Briefcase, CalendarDays, FileText, FolderOpen, Scale, Sparkles, Users, Zap, type LucideIcon } from 'lucide-react';
import type { SearchHit } from '../../../shared/api';
import type { Route, ViewId } from '../../stores/workspace-types';

export interface PaletteEntry {
  id: string;
  group: string;
  label: string;
  detail?: string;
  icon: LucideIcon;
  /** Key caps separated by spaces, e.g. "Ctrl N"; only a hint, the bindings live in the frame. */
  kbd?: string;
  run: () => void;
}

export interface PaletteActions {
  navigate(route: Route): void;
  newConversation(): void;
  toggleOverlay(): void;
}

const goTo = (actions: PaletteActions, view: ViewId) => () => actions.navigate({ kind: 'view', view });

const DESTINATIONS: Array<[ViewId, string, LucideIcon, string?]> = [
  ['home', 'Início', Sparkles, 'Ctrl 1'],
  ['cases', 'Meus casos', Briefcase],
  ['processes', 'Processos', Scale],
  ['documents', 'Documentos', FileText],
  ['deadlines', 'Prazos', FolderOpen],
  ['agenda', 'Agenda', CalendarDays],
];

export function fixedEntries(actions: PaletteActions): PaletteEntry[] {
  return [
    ...DESTINATIONS.map(([view, label, icon, kbd]) => ({ id: `go-${view}`, group: 'Ir para', label, icon, kbd, run: goTo(actions, view) })),
    { id: 'action-new-chat', group: 'Ações', label: 'Nova conversa com o Ilvara', icon: Sparkles, kbd: 'Ctrl N', run: () => actions.newConversation() },
    {
      id: 'action-overlay',
      group: 'Ações',
      label: 'Ativar assistente discreto (overlay)',
      icon: Zap,
      kbd: 'Ctrl Alt Espaço',
      run: () => actions.toggleOverlay(),
    },
  ];
}

/** Lower case without accents, for matching only: "Início" → "inicio". */
export function foldText(text: string): string {
  return text.toLowerCase().normalize('NFD').replace(/[\u0300-\u036f]/g, '');
}

export function matchingFixed(entries: PaletteEntry[], query: string): PaletteEntry[] {
  const needle = foldText(query.trim());
  if (needle === '') return entries;
  return entries.filter((entry) => foldText(`${entry.label} ${entry.detail ?? ''}`).includes(needle));
}

const HIT_TYPES: Array<[string, string, LucideIcon, ViewId]> = [
  ['case', 'Caso', Briefcase, 'cases'],
  ['process', 'Processo', Scale, 'processes'],
  ['party', 'Parte', Users, 'clients'],
  ['document', 'Documento', FileText, 'documents'],
  ['memory', 'Memória', Brain, 'memory'],
];

/** Hits grouped in the fixed type order, the service's order kept within a type; other types dropped. */
export function hitEntries(hits: SearchHit[], actions: Pick<PaletteActions, 'navigate'>): PaletteEntry[] {
  return HIT_TYPES.flatMap(([type, group, icon, view]) =>
    hits
      .filter((hit) => hit.type === type)
      .map((hit) => ({
        id: `hit-${type}-${hit.id}`,
        group,
        label: hit.title === '' ? type : hit.title,
        detail: hit.snippet === '' ? undefined : hit.snippet,
        icon,
        run: () => actions.navigate({ kind: 'view', view }),
      })),
  );
}

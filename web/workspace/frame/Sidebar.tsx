// The dark column on the left: the office, "Nova conversa", the recent conversations and the spaces.
import { Plus } from 'lucide-react';
import { memo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { isDesktopHost } from '../../shared/host';
import { useWorkspace } from '../stores/context';
import type { Route } from '../stores/workspace-types';
import { Kbd } from '../ui/Kbd';
import { OfficeLogo } from './OfficeLogo';
import { isItemActive, VIEWS, type SidebarSection, type ViewEntry } from './view-table';
import { WindowButtons } from './WindowButtons';

const RECENT_COUNT = 3;

const SECTIONS: Array<{ section: SidebarSection; label: string }> = [
  { section: 'spaces', label: 'Espaços' },
  { section: 'intelligence', label: 'Inteligência' },
];

function Heading({ children, id }: { children: string; id?: string }) {
  return (
    <h2 id={id} className="m-0 mb-1 px-2 text-[10px] font-semibold uppercase tracking-[0.12em] text-sidebar-faint">
      {children}
    </h2>
  );
}

// Follows only the first ids and each title, so a streamed token (which replaces its thread) does
// not re-render the sidebar.
const RecentItem = memo(function RecentItem({ id, open }: { id: string; open: boolean }) {
  const title = useWorkspace((state) => state.threads.find((thread) => thread.id === id)?.title ?? '');
  const openConversation = useWorkspace((state) => state.openConversation);
  return (
    <li>
      <button
        type="button"
        aria-current={open ? 'true' : undefined}
        onClick={() => openConversation(id)}
        className={`block w-full cursor-pointer rounded-md px-2 py-1.5 text-left text-[12.5px] leading-[18px] transition-colors ${
          open ? 'bg-sidebar-hover text-sidebar-ink' : 'text-sidebar-muted hover:bg-sidebar-hover/70 hover:text-sidebar-ink'
        }`}
      >
        <span className="line-clamp-2">{title}</span>
      </button>
    </li>
  );
});

function Recents({ route }: { route: Route }) {
  const ids = useWorkspace(useShallow((state) => state.threads.slice(0, RECENT_COUNT).map((thread) => thread.id)));
  if (ids.length === 0) return null;
  const openId = route.kind === 'conversation' ? route.threadId : null;
  return (
    <section className="px-3 pt-4">
      <Heading>Recentes</Heading>
      <ul className="m-0 flex list-none flex-col gap-px p-0">
        {ids.map((id) => (
          <RecentItem key={id} id={id} open={id === openId} />
        ))}
      </ul>
    </section>
  );
}

function NavItem({ entry, active }: { entry: ViewEntry; active: boolean }) {
  const navigate = useWorkspace((state) => state.navigate);
  const Icon = entry.icon;
  return (
    <li>
      <button
        type="button"
        aria-current={active ? 'page' : undefined}
        onClick={() => navigate({ kind: 'view', view: entry.id })}
        className={`flex h-8 w-full cursor-pointer items-center gap-2.5 rounded-md px-2 text-left text-[13px] transition-colors ${
          active
            ? 'nav-active font-medium text-sidebar-ink'
            : 'text-sidebar-muted hover:bg-sidebar-hover/70 hover:text-sidebar-ink'
        }`}
      >
        <Icon aria-hidden="true" size={16} strokeWidth={active ? 2.25 : 1.75} className={active ? 'text-primary-400' : ''} />
        <span className="truncate">{entry.label}</span>
      </button>
    </li>
  );
}

export function Sidebar() {
  const route = useWorkspace((state) => state.route);
  const newConversation = useWorkspace((state) => state.newConversation);
  return (
    <aside className="flex w-[232px] shrink-0 flex-col overflow-y-auto scroll-dark border-r border-sidebar-line bg-sidebar pb-4 text-sidebar-ink">
      <div className="flex flex-col gap-4 px-4 pt-4">
        {!isDesktopHost && <WindowButtons />}
        <div className="flex items-center gap-2.5">
          <OfficeLogo />
          <span className="text-[14px] font-semibold tracking-tight">Norvalesk</span>
        </div>
      </div>
      <div className="px-3 pt-4">
        <button
          type="button"
          onClick={newConversation}
          aria-keyshortcuts="Control+N"
          className="flex h-9 w-full cursor-pointer items-center gap-2 rounded-lg border border-sidebar-line bg-sidebar-raise px-2.5 text-[13px] font-medium text-sidebar-ink transition-colors hover:border-primary-700 hover:bg-sidebar-hover"
        >
          <Plus aria-hidden="true" size={16} className="text-primary-400" />
          <span className="flex-1 text-left">Nova conversa</span>
          <span aria-hidden="true">
            <Kbd tone="dark">Ctrl N</Kbd>
          </span>
        </button>
      </div>
      <Recents route={route} />
      {SECTIONS.map(({ section, label }) => (
        <nav key={section} aria-labelledby={`sidebar-${section}`} className="px-3 pt-4">
          <Heading id={`sidebar-${section}`}>{label}</Heading>
          <ul className="m-0 flex list-none flex-col gap-px p-0">
            {VIEWS.filter((entry) => entry.section === section).map((entry) => (
              <NavItem key={entry.id} entry={entry} active={isItemActive(entry.id, route)} />
            ))}
          </ul>
        </nav>
      ))}
    </aside>
  );
}

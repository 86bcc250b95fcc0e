// The signed-in workspace: sidebar, top bar, the route's view and, beside home and conversations,
// the context panel. The keyboard shortcuts live exactly as long as this layout.
import { usePageStores, useWorkspace } from '../stores/context';
import { AssistantOverlay } from '../views/meetings/AssistantOverlay';
import { ContextPanel } from '../views/context/ContextPanel';
import { CommandPalette } from '../views/palette/CommandPalette';
import { useWorkspaceShortcuts } from './shortcuts';
import { Sidebar } from './Sidebar';
import { TopBar } from './TopBar';
import { showsContextPanel } from './view-table';
import { ViewSwitch } from './ViewSwitch';
import { WindowFrame } from './WindowFrame';

export function WorkspaceLayout() {
  const route = useWorkspace((state) => state.route);
  useWorkspaceShortcuts(usePageStores().workspace);
  return (
    <WindowFrame>
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col bg-surface">
        <TopBar />
        <div className="flex min-h-0 flex-1 bg-surface text-ink">
          <main className="min-w-0 flex-1 overflow-hidden">
            <ViewSwitch route={route} />
          </main>
          {showsContextPanel(route) && <ContextPanel />}
        </div>
      </div>
      <CommandPalette />
      <AssistantOverlay />
    </WindowFrame>
  );
}

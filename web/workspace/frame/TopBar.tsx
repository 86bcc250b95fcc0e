// The bar above the main area: where the lawyer is, the palette trigger and the global controls.
import { LogOut, Search, Sparkles, Zap } from 'lucide-react';
import { useState } from 'react';
import { useProfile } from '../profile-context';
import { useAuth, usePageStores, useWorkspace } from '../stores/context';
import { Button } from '../ui/Button';
import { Kbd } from '../ui/Kbd';
import { NotificationsButton } from './NotificationsButton';
import { routeTitle } from './view-table';
import { OVERLAY_WORD_MIN_WIDTH, USER_LABEL_MIN_WIDTH, useWindowWidth } from './window-width';

const DEV_SESSION_LABEL = 'Sessão de desenvolvimento';
const SIGN_OUT = 'Sair da sessão';
const OVERLAY_HINT = 'Ativar o assistente discreto (Ctrl+Alt+Espaço)';

function Breadcrumb() {
  const organizationName = useAuth((state) => state.organization?.name ?? null);
  const notice = useAuth((state) => state.organizationNotice);
  const route = useWorkspace((state) => state.route);
  const name = organizationName ?? 'Norvalesk';
  return (
    <nav aria-label="Localização" className="flex min-w-0 flex-[1_1_auto] items-center gap-2 text-[13px]">
      <span className="min-w-0 truncate text-ink-muted" title={notice ?? name}>
        {name}
      </span>
      <span aria-hidden="true" className="text-ink-faint">
        /
      </span>
      <span className="shrink-0 font-medium text-ink">
        {routeTitle(route)}
      </span>
    </nav>
  );
}

function UserLabel() {
  const professionalName = useProfile((state) => state.profile?.professionalName ?? null);
  const fullName = useProfile((state) => state.profile?.fullName ?? null);
  const email = useAuth((state) => state.session?.email ?? null);
  const label = professionalName ?? fullName ?? email ?? DEV_SESSION_LABEL;
  return (
    <span data-testid="user-label" title={label} className="mr-1 max-w-[180px] truncate text-xs text-ink-muted">
      {label}
    </span>
  );
}

function SignOutButton() {
  const auth = usePageStores().auth;
  const [busy, setBusy] = useState(false);
  // Disabled while the sign-out runs, so a second press does not start another one.
  const signOut = async (): Promise<void> => {
    setBusy(true);
    try {
      await auth.getState().signOut();
    } catch (error) {
      console.error('sign-out failed', error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <button
      type="button"
      aria-label={SIGN_OUT}
      title={SIGN_OUT}
      disabled={busy}
      onClick={() => void signOut()}
      className="flex size-8 cursor-pointer items-center justify-center rounded-md text-ink-muted transition-colors hover:bg-ink/5 hover:text-ink disabled:cursor-not-allowed disabled:opacity-50"
    >
      <LogOut aria-hidden="true" size={16} />
    </button>
  );
}

function OverlayButton({ showWord }: { showWord: boolean }) {
  const open = useWorkspace((state) => state.overlay.open);
  const toggleOverlay = useWorkspace((state) => state.toggleOverlay);
  return (
    <button
      type="button"
      title={OVERLAY_HINT}
      aria-label={showWord ? undefined : 'Overlay'}
      aria-pressed={open}
      aria-keyshortcuts="Control+Alt+Space"
      onClick={toggleOverlay}
      className={`flex h-8 cursor-pointer items-center gap-1.5 rounded-md px-2 text-xs transition-colors ${
        open ? 'bg-primary-500/15 text-primary-700' : 'text-ink-muted hover:bg-ink/5 hover:text-ink'
      }`}
    >
      <Zap aria-hidden="true" size={15} />
      {showWord && <span>Overlay</span>}
      <span aria-hidden="true" className="flex items-center gap-0.5">
        <Kbd>Ctrl</Kbd>
        <Kbd>Alt</Kbd>
        <Kbd>Espaço</Kbd>
      </span>
    </button>
  );
}

// Where room runs short, the palette trigger first gives up its width down to its own content;
// the office's name, whose hover text holds it whole, is cut only after that.
export function TopBar() {
  const setPaletteOpen = useWorkspace((state) => state.setPaletteOpen);
  const paletteOpen = useWorkspace((state) => state.paletteOpen);
  const focusComposer = useWorkspace((state) => state.focusComposer);
  const width = useWindowWidth();
  return (
    <header className="relative z-10 flex h-11 shrink-0 items-center gap-4 border-b border-line glass-topbar px-4 text-ink">
      <Breadcrumb />
      <button
        type="button"
        onClick={() => setPaletteOpen(true)}
        aria-haspopup="dialog"
        aria-expanded={paletteOpen}
        aria-keyshortcuts="Control+K"
        className="flex h-7 min-w-fit flex-[0_8_320px] cursor-pointer items-center gap-2 rounded-md border border-line bg-surface/70 px-2.5 text-xs text-ink-faint transition-colors hover:border-line-strong hover:text-ink-muted"
      >
        <Search aria-hidden="true" size={14} />
        <span className="flex-1 truncate text-left">Pesquisar ou executar…</span>
        <span aria-hidden="true" className="flex items-center gap-0.5">
          <Kbd>Ctrl</Kbd>
          <Kbd>K</Kbd>
        </span>
      </button>
      <div className="flex shrink-0 items-center justify-end gap-1">
        {width >= USER_LABEL_MIN_WIDTH && <UserLabel />}
        <SignOutButton />
        <OverlayButton showWord={width >= OVERLAY_WORD_MIN_WIDTH} />
        <NotificationsButton />
        <Button variant="primary" size="sm" className="ml-1" onClick={focusComposer}>
          <Sparkles aria-hidden="true" size={14} />
          Ilvara IA
        </Button>
      </div>
    </header>
  );
}

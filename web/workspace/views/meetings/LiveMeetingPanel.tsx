// The floating "copiloto em call": start, follow and stop a meeting without leaving the page.
import { Minimize2, Monitor, Sparkles } from 'lucide-react';
import { useEffect, type ReactNode } from 'react';
import { useMeetings, useWorkspace } from '../../stores/context';
import { Kbd } from '../../ui/Kbd';
import { OverlayBox } from '../../ui/OverlayBox';
import { PanelBody } from './PanelBody';

function IconButton({ label, pressed, onClick, children }: { label: string; pressed?: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      onClick={onClick}
      className={`inline-flex size-7 cursor-pointer items-center justify-center rounded-md text-sidebar-muted hover:bg-sidebar-hover hover:text-sidebar-ink ${pressed === true ? 'bg-sidebar-hover text-primary-300' : ''}`}
    >
      {children}
    </button>
  );
}

function Footer({ compact }: { compact: boolean }) {
  if (compact) {
    return (
      <p className="m-0 text-[10px] leading-4 text-sidebar-faint">
        Aparência compacta durante o compartilhamento. A exclusão de captura por terceiros não é garantida pela plataforma.
      </p>
    );
  }
  return (
    <p className="m-0 flex items-center gap-1 text-[10px] text-sidebar-faint">
      <Kbd tone="dark">Ctrl</Kbd>
      <Kbd tone="dark">Alt</Kbd>
      <Kbd tone="dark">Espaço</Kbd>
      <span>alterna · </span>
      <Kbd tone="dark">Esc</Kbd>
      <span>recolhe</span>
    </p>
  );
}

export function LiveMeetingPanel() {
  const open = useWorkspace((state) => state.overlay.open);
  const compact = useWorkspace((state) => state.overlay.screenshare);
  const closeOverlay = useWorkspace((state) => state.closeOverlay);
  const toggleScreenshare = useWorkspace((state) => state.toggleScreenshare);
  const desktop = useMeetings((state) => state.desktop);
  const notice = useMeetings((state) => state.notice);
  const sync = useMeetings((state) => state.sync);

  useEffect(() => {
    if (open) void sync();
  }, [open, sync]);

  if (!open) return null;
  return (
    <OverlayBox
      role="dialog"
      aria-label="Assistente Ilvara"
      radius={16}
      className={`fixed right-6 bottom-6 z-50 flex flex-col gap-3 rounded-2xl border border-sidebar-line p-3 text-sidebar-ink scroll-dark animate-rise-in ${
        compact ? 'w-[272px] bg-sidebar/95' : 'w-[336px] glass-overlay'
      }`}
    >
      <header className="flex items-center gap-1.5 text-xs">
        <Sparkles aria-hidden size={14} className="text-primary-400" />
        <span className="font-semibold">Ilvara</span>
        <span className="text-sidebar-muted">· copiloto em call</span>
        <span className="ml-auto flex items-center gap-0.5">
          <IconButton label="Modo compartilhamento de tela" pressed={compact} onClick={toggleScreenshare}>
            <Monitor aria-hidden size={14} />
          </IconButton>
          <IconButton label="Recolher (Esc)" onClick={closeOverlay}>
            <Minimize2 aria-hidden size={14} />
          </IconButton>
        </span>
      </header>
      {desktop ? (
        <PanelBody compact={compact} />
      ) : (
        <div className="text-xs">
          <p className="m-0 text-sidebar-ink">A captura de áudio acontece no app de desktop.</p>
          <p className="m-0 mt-1 text-sidebar-muted">
            No navegador nenhuma reunião é gravada ou transcrita — abra o Norvalesk no desktop para usar o assistente em call.
          </p>
        </div>
      )}
      {notice !== null && (
        <p role="status" className="m-0 text-xs text-warning-strong">
          {notice}
        </p>
      )}
      <Footer compact={compact} />
    </OverlayBox>
  );
}

// The bell and its popover. There is no source of notifications yet, so the popover says so.
import { Bell } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { useWorkspace } from '../stores/context';

export function NotificationsButton() {
  const open = useWorkspace((state) => state.notificationsOpen);
  const setOpen = useWorkspace((state) => state.setNotificationsOpen);
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent): void => {
      if (!(event.target instanceof Node) || !area.current?.contains(event.target)) setOpen(false);
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
  }, [open, setOpen]);

  return (
    <div ref={area} className="relative">
      <button
        type="button"
        aria-label="Notificações"
        title="Notificações"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className={`flex size-8 cursor-pointer items-center justify-center rounded-md transition-colors ${
          open ? 'bg-ink/5 text-ink' : 'text-ink-muted hover:bg-ink/5 hover:text-ink'
        }`}
      >
        <Bell aria-hidden="true" size={16} />
      </button>
      {open && (
        <div
          role="dialog"
          aria-label="Notificações"
          className="absolute top-full right-0 z-40 mt-2 w-[300px] rounded-xl border border-line glass-floating p-4 text-ink shadow-float animate-fade-in"
        >
          <h2 className="m-0 text-[13px] font-semibold">Notificações</h2>
          <p className="mt-1.5 mb-0 text-xs leading-5 text-ink-muted">
            Nenhuma notificação — os avisos de prazos e movimentações chegam com os próximos marcos do piloto.
          </p>
        </div>
      )}
    </div>
  );
}

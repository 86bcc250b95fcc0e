// The "⋯" menu of a document row: open the stored file, and send a failed one to indexing again.
import { ExternalLink, RotateCw } from 'lucide-react';
import { useRef } from 'react';
import { useDismiss } from './use-dismiss';

interface RowActionsProps {
  filename: string;
  canReindex: boolean;
  open: boolean;
  opening: boolean;
  reindexing: boolean;
  onToggle: () => void;
  onClose: () => void;
  onOpen: () => void;
  onReindex: () => void;
}

const ITEM =
  'flex w-full items-center gap-2 rounded-lg px-2.5 py-1.5 text-left text-[13px] text-ink hover:bg-surface-sunken focus-visible:bg-surface-sunken focus-visible:outline-none disabled:cursor-default disabled:text-ink-faint disabled:hover:bg-transparent';

export function RowActions(props: RowActionsProps) {
  const { filename, canReindex, open, opening, reindexing, onToggle, onClose, onOpen, onReindex } = props;
  const container = useRef<HTMLDivElement>(null);
  useDismiss(open, container, onClose);
  const choose = (action: () => void) => () => {
    onClose();
    action();
  };
  return (
    <div ref={container} className="relative z-10 flex justify-end">
      <button
        type="button"
        aria-label={`Ações de ${filename}`}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={onToggle}
        className={`flex size-7 items-center justify-center rounded-md text-base leading-none text-ink-muted transition hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-primary-400 ${
          open ? 'bg-surface text-ink shadow-card' : 'opacity-70 group-hover:opacity-100'
        }`}
      >
        ⋯
      </button>
      {open && (
        <div role="menu" aria-label={`Ações de ${filename}`} className="absolute right-0 top-full z-30 mt-1 w-48 rounded-xl border border-line bg-surface p-1 shadow-card">
          <button type="button" role="menuitem" disabled={opening} onClick={choose(onOpen)} className={ITEM}>
            <ExternalLink aria-hidden className="size-3.5 text-ink-muted" />
            Abrir o original
          </button>
          {canReindex && (
            <button type="button" role="menuitem" disabled={reindexing} onClick={choose(onReindex)} className={ITEM}>
              <RotateCw aria-hidden className={`size-3.5 text-ink-muted ${reindexing ? 'animate-spin' : ''}`} />
              Indexar de novo
            </button>
          )}
        </div>
      )}
    </div>
  );
}

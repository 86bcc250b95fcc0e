// One case of the list: its title, number and court, its facts, the archive button and, when
// opened, the stored process read from the service.
import { Archive, ArchiveRestore, ChevronDown, ChevronRight } from 'lucide-react';
import { memo, useState } from 'react';
import type { Case } from '../../../shared/api';
import { formatCnj } from '../../../shared/utils';
import { caseTitle } from '../../stores/case-list-model';
import { useCases, useRecords } from '../../stores/records';
import { Badge } from '../../ui/Badge';
import { CaseProcessDetail } from './CaseProcessDetail';
import { caseFactsLine, courtLine } from './case-texts';

interface CaseListItemProps {
  item: Case;
  nextDaysRemaining: number | null | undefined;
}

// Memoised: a keystroke in the search re-renders only the items whose case changed.
export const CaseListItem = memo(function CaseListItem({ item, nextDaysRemaining }: CaseListItemProps) {
  const { cases: store } = useRecords();
  const [open, setOpen] = useState(false);
  const detail = useCases((state) => state.details[item.id]);
  const changing = useCases((state) => state.changingCaseId === item.id);
  const title = caseTitle(item);
  const archived = item.archivedAt !== null;
  const canOpen = item.process !== null;

  const toggle = () => {
    if (!canOpen) return;
    if (!open) void store.getState().readDetail(item.id);
    setOpen(!open);
  };

  const Chevron = open ? ChevronDown : ChevronRight;
  const ArchiveIcon = archived ? ArchiveRestore : Archive;
  const archiveTitle = archived ? 'Restaurar caso' : 'Arquivar caso';

  return (
    <li className="rounded-xl border border-line bg-surface">
      <div className="flex items-start gap-2 px-4 py-3">
        <button
          type="button"
          disabled={!canOpen}
          aria-expanded={canOpen ? open : undefined}
          onClick={toggle}
          className="flex min-w-0 flex-1 cursor-pointer items-start gap-2 text-left disabled:cursor-default"
        >
          <span className="mt-0.5 size-4 shrink-0 text-ink-muted">{canOpen && <Chevron aria-hidden="true" size={16} />}</span>
          <span className="min-w-0 flex-1">
            <span className="flex items-center gap-2">
              <span className="truncate text-[14px] font-semibold text-ink">{title}</span>
              {archived && <Badge>Arquivado</Badge>}
            </span>
            {item.cnj !== null && <span className="block font-mono text-xs text-ink-secondary">{formatCnj(item.cnj)}</span>}
            {item.process !== null && (
              <>
                <span className="block text-xs text-ink-secondary">{courtLine(item.process)}</span>
                <span className="block text-xs text-ink-muted">{caseFactsLine(item.process, nextDaysRemaining)}</span>
              </>
            )}
          </span>
        </button>
        <button
          type="button"
          title={archiveTitle}
          aria-label={`${archiveTitle} ${title}`}
          disabled={changing}
          onClick={() => void store.getState().toggleArchive(item)}
          className="inline-flex size-8 shrink-0 cursor-pointer items-center justify-center rounded-lg text-ink-muted hover:bg-ink/5 hover:text-ink disabled:cursor-not-allowed disabled:opacity-50"
        >
          <ArchiveIcon aria-hidden="true" size={16} />
        </button>
      </div>
      {open && (
        <>
          {(detail === undefined || detail.state === 'loading') && (
            <p className="m-0 border-t border-line px-4 py-3 text-[13px] text-ink-muted">Abrindo o processo guardado…</p>
          )}
          {detail?.state === 'error' && (
            <p role="alert" className="m-0 border-t border-line px-4 py-3 text-[13px] text-danger">
              Não foi possível abrir o detalhe do processo. Verifique a API e a rede.
            </p>
          )}
          {detail?.state === 'ready' && detail.detail.process !== null && <CaseProcessDetail process={detail.detail.process} />}
        </>
      )}
    </li>
  );
});

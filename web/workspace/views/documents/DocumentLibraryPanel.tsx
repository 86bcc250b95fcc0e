// The left column: the scopes of the library with their counts, and what the library weighs.
import { Briefcase, Clock, Files, Upload, type LucideIcon } from 'lucide-react';
import type { StoredDocument } from '../../../shared/api';
import { formatByteSize } from './byte-size';
import { scopeCounts } from './document-rows';
import { SCOPE_OPTIONS, type DocumentScope } from './table-options';

const SCOPE_ICONS: Record<DocumentScope, LucideIcon> = { all: Files, recent: Clock, case: Briefcase };

interface DocumentLibraryPanelProps {
  scope: DocumentScope;
  documents: StoredDocument[];
  now: number;
  onScopeChange: (scope: DocumentScope) => void;
  onChooseFiles: () => void;
}

export function DocumentLibraryPanel({ scope, documents, now, onScopeChange, onChooseFiles }: DocumentLibraryPanelProps) {
  const counts = scopeCounts(documents, now);
  const totalBytes = documents.reduce((sum, document) => sum + document.sizeBytes, 0);
  const noun = documents.length === 1 ? 'documento' : 'documentos';
  return (
    <aside className="flex min-h-0 flex-col border-r border-line bg-surface-sunken px-3 py-4">
      <div className="flex items-center justify-between pl-2">
        <span className="text-[10px] font-semibold uppercase tracking-[0.12em] text-ink-faint">Arquivos</span>
        <button
          type="button"
          title="Enviar um documento"
          aria-label="Enviar um documento"
          onClick={onChooseFiles}
          className="rounded-md p-1.5 text-ink-muted transition-colors hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-primary-400"
        >
          <Upload aria-hidden className="size-3.5" />
        </button>
      </div>
      <div className="mt-2 flex flex-col gap-0.5">
        {SCOPE_OPTIONS.map((option) => {
          const Icon = SCOPE_ICONS[option.value];
          const current = option.value === scope;
          return (
            <button
              key={option.value}
              type="button"
              aria-pressed={current}
              onClick={() => onScopeChange(option.value)}
              className={`flex items-center gap-2.5 rounded-lg px-2.5 py-1.5 text-left transition-colors focus-visible:outline-2 focus-visible:outline-primary-400 ${
                current ? 'bg-surface font-medium text-ink shadow-card' : 'text-ink-secondary hover:bg-surface/70'
              }`}
            >
              <Icon aria-hidden className={`size-4 shrink-0 ${current ? 'text-primary-600' : 'text-ink-faint'}`} />
              <span className="min-w-0 flex-1 leading-tight">{option.label}</span>
              <span className="text-xs tabular-nums text-ink-faint">{counts[option.value]}</span>
            </button>
          );
        })}
      </div>
      <p className="mt-auto border-t border-line px-2 pt-3 text-xs text-ink-muted">
        {`${formatByteSize(totalBytes)} em ${documents.length} ${noun}`}
      </p>
    </aside>
  );
}

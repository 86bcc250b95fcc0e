// One stored document in the table; the whole row selects it, the "⋯" menu acts on it.
import type { StoredDocument } from '../../../shared/api';
import { formatByteSize } from './byte-size';
import { documentDateText } from './document-date';
import { documentKind } from './document-kind';
import { rowDetailText, rowStatusLabel } from './document-labels';
import { KindBadge } from './KindBadge';
import { RowActions } from './RowActions';
import { StatusPill } from './StatusPill';
import { ROW_GRID, SPARE_CELL } from './table-grid';

interface DocumentRowProps {
  document: StoredDocument;
  selected: boolean;
  menuOpen: boolean;
  opening: boolean;
  reindexing: boolean;
  onSelect: () => void;
  onToggleMenu: () => void;
  onCloseMenu: () => void;
  onOpen: () => void;
  onReindex: () => void;
}

export function DocumentRow(props: DocumentRowProps) {
  const { document, selected, menuOpen, opening, reindexing, onSelect, onToggleMenu, onCloseMenu, onOpen, onReindex } = props;
  const failed = document.indexStatus === 'index_failed';
  return (
    <div
      role="row"
      className={`group relative border-b border-line/70 px-5 py-2.5 transition-colors ${ROW_GRID} ${
        selected ? 'bg-primary-50 shadow-[inset_3px_0_0_var(--color-primary-500)]' : 'hover:bg-surface-sunken'
      }`}
    >
      <div role="cell" className="min-w-0">
        {/* The button's ::before stretches over the row, so a press anywhere selects; the
            positioned contents stay above it and keep the name's tooltip. */}
        <button
          type="button"
          aria-label={`Selecionar ${document.filename}`}
          aria-current={selected ? 'true' : undefined}
          onClick={onSelect}
          className="flex w-full min-w-0 items-center gap-3 text-left outline-none before:absolute before:inset-0 before:content-[''] focus-visible:before:ring-2 focus-visible:before:ring-inset focus-visible:before:ring-primary-400"
        >
          <span className="relative">
            <KindBadge kind={documentKind(document.filename, document.contentType)} />
          </span>
          <span className="relative min-w-0">
            <span title={document.filename} className="block truncate font-medium text-ink">
              {document.filename}
            </span>
            <span title={rowDetailText(document)} className={`block truncate text-xs ${failed ? 'text-danger' : 'text-ink-muted'}`}>
              {rowDetailText(document)}
            </span>
          </span>
        </button>
      </div>
      <div role="cell">
        <StatusPill label={rowStatusLabel(document.indexStatus)} />
      </div>
      <div role="cell" className={`text-xs tabular-nums text-ink-secondary ${SPARE_CELL}`}>
        {documentDateText(document)}
      </div>
      <div role="cell" className={`text-xs tabular-nums text-ink-secondary ${SPARE_CELL}`}>
        {formatByteSize(document.sizeBytes)}
      </div>
      <div role="cell">
        <RowActions
          filename={document.filename}
          canReindex={failed}
          open={menuOpen}
          opening={opening}
          reindexing={reindexing}
          onToggle={onToggleMenu}
          onClose={onCloseMenu}
          onOpen={onOpen}
          onReindex={onReindex}
        />
      </div>
    </div>
  );
}

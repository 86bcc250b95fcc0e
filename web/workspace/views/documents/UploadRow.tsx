// A file on its way to the case, or one whose upload failed and waits to be discarded.
import { X } from 'lucide-react';
import type { DocumentUpload } from '../../stores/workspace-types';
import { Spinner } from '../../ui';
import { formatByteSize } from './byte-size';
import { documentKind } from './document-kind';
import { ATTENTION_LABEL, UPLOADING_LABEL } from './document-labels';
import { KindBadge } from './KindBadge';
import { StatusPill } from './StatusPill';
import { ROW_GRID, SPARE_CELL } from './table-grid';

export function UploadRow({ upload, onRemove }: { upload: DocumentUpload; onRemove: () => void }) {
  const uploading = upload.status === 'uploading';
  const percent = Math.round(Math.min(1, Math.max(0, upload.progress)) * 100);
  return (
    <div role="row" className={`relative border-b border-line/70 px-5 py-2.5 ${ROW_GRID} ${uploading ? 'bg-info-soft/40' : 'bg-danger-soft/40'}`}>
      <div role="cell" className="flex min-w-0 items-center gap-3">
        <KindBadge kind={documentKind(upload.name)} />
        <div className="min-w-0">
          <div title={upload.name} className="truncate font-medium text-ink">
            {upload.name}
          </div>
          {uploading ? (
            <div className="flex items-center gap-1.5 text-xs text-info">
              <Spinner size={12} />
              {`Enviando ${percent}%`}
            </div>
          ) : (
            <div className="truncate text-xs text-danger">{upload.error ?? 'Falhou'}</div>
          )}
        </div>
      </div>
      <div role="cell">
        <StatusPill label={uploading ? UPLOADING_LABEL : ATTENTION_LABEL} />
      </div>
      <div role="cell" className={`text-xs text-ink-secondary ${SPARE_CELL}`}>
        agora
      </div>
      <div role="cell" className={`text-xs tabular-nums text-ink-secondary ${SPARE_CELL}`}>
        {formatByteSize(upload.sizeBytes)}
      </div>
      <div role="cell" className="flex justify-end">
        <button
          type="button"
          aria-label={`Descartar ${upload.name}`}
          title={`Descartar ${upload.name}`}
          onClick={onRemove}
          className="flex size-7 items-center justify-center rounded-md text-ink-muted hover:bg-surface hover:text-ink focus-visible:outline-2 focus-visible:outline-primary-400"
        >
          <X aria-hidden className="size-3.5" />
        </button>
      </div>
      {uploading && (
        <div aria-hidden className="absolute inset-x-0 bottom-0 h-0.5 bg-info-line/60">
          <div className="h-full bg-info transition-[width]" style={{ width: `${percent}%` }} />
        </div>
      )}
    </div>
  );
}

// The invitation at the foot of the table to drag files in or choose them.
import { CloudUpload } from 'lucide-react';

export function DropZone({ dragging, onChooseFiles }: { dragging: boolean; onChooseFiles: () => void }) {
  return (
    <div
      data-dragging={dragging}
      className={`m-5 flex items-center justify-center gap-2 rounded-xl border border-dashed px-4 py-5 text-[13px] transition-colors ${
        dragging ? 'border-primary-400 bg-primary-50 text-ink' : 'border-line-strong bg-surface-tint text-ink-muted'
      }`}
    >
      <CloudUpload aria-hidden className={`size-4 ${dragging ? 'text-primary-600' : 'text-ink-faint'}`} />
      <span>
        Arraste documentos para cá ou{' '}
        <button
          type="button"
          onClick={onChooseFiles}
          className="font-medium text-primary-700 underline decoration-primary-300 underline-offset-2 hover:text-primary-800"
        >
          selecione arquivos
        </button>
      </span>
    </div>
  );
}

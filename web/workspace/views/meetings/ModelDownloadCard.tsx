// The speech model's state in the panel, with the action that (re)starts its download.
import { Download } from 'lucide-react';
import { formatMegabytes } from '../../stores/meetings-text';
import type { ModelStatus } from '../../stores/meetings-types';

interface ModelDownloadCardProps {
  model: ModelStatus | null;
  busy: boolean;
  onProvision: () => void;
}

export function progressPercent(model: ModelStatus): number {
  return model.bytesTotal > 0 ? Math.min(100, Math.round((model.bytesDone / model.bytesTotal) * 100)) : 8;
}

const BUTTON =
  'mt-2 inline-flex h-8 cursor-pointer items-center gap-1.5 rounded-lg bg-primary-500 px-3 text-xs font-medium text-primary-ink hover:bg-primary-400 disabled:cursor-not-allowed disabled:opacity-50';

export function ModelDownloadCard({ model, busy, onProvision }: ModelDownloadCardProps) {
  if (model?.state === 'downloading') {
    return (
      <div className="text-xs text-sidebar-muted">
        <p className="m-0 text-sidebar-ink">Baixando o modelo de transcrição…</p>
        <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-sidebar-line" role="progressbar" aria-valuenow={progressPercent(model)}>
          <div className="h-full bg-primary-400" style={{ width: `${progressPercent(model)}%` }} />
        </div>
        <p className="m-0 mt-1">
          {formatMegabytes(model.bytesDone)}
          {model.bytesTotal > 0 && ` de ${formatMegabytes(model.bytesTotal)}`}
        </p>
      </div>
    );
  }
  if (model?.state === 'error') {
    return (
      <div className="text-xs text-sidebar-muted">
        <p className="m-0">O download do modelo falhou: {model.error ?? 'erro desconhecido'} — ele retoma de onde parou.</p>
        <button type="button" className={BUTTON} disabled={busy} onClick={onProvision}>
          Tentar de novo
        </button>
      </div>
    );
  }
  return (
    <div className="text-xs text-sidebar-muted">
      <p className="m-0">
        O modelo local de transcrição (Parakeet pt-BR, ~890 MB) ainda não está nesta máquina. Ele roda offline — o áudio nunca sai do
        seu computador.
      </p>
      <button type="button" className={BUTTON} disabled={busy} onClick={onProvision}>
        <Download aria-hidden size={14} />
        Baixar modelo de transcrição
      </button>
    </div>
  );
}

// The view's own header: where the lawyer is and the main way to send a file.
import { Upload } from 'lucide-react';
import { Button } from '../../ui';

export function DocumentsHeader({ onChooseFiles }: { onChooseFiles: () => void }) {
  return (
    <header className="flex items-end justify-between gap-6 border-b border-line px-8 pb-5 pt-7">
      <div className="min-w-0">
        <p className="text-[11px] font-semibold uppercase tracking-[0.12em] text-primary-700">Conhecimento do escritório</p>
        <h1 className="mt-1 text-[22px] font-semibold leading-7 tracking-tight text-ink">Documentos</h1>
        <p className="mt-1 text-ink-muted">Todos os arquivos, conectados aos seus casos e à memória da firma.</p>
      </div>
      <Button variant="primary" onClick={onChooseFiles}>
        <Upload aria-hidden className="size-4" />
        Enviar documento
      </Button>
    </header>
  );
}

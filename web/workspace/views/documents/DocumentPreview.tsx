// The stored file itself, loaded from its signed address: PDFs in a sandboxed frame, images inline.
import { Spinner } from '../../ui';
import type { DocumentKind } from './document-kind';
import { PDF_FRAME_SANDBOX, previewAddress } from './preview-policy';

interface DocumentPreviewProps {
  kind: DocumentKind;
  filename: string;
  url: string | null;
  loading: boolean;
}

function Notice({ text }: { text: string }) {
  return <p className="flex h-full items-center justify-center px-8 text-center text-xs leading-5 text-ink-muted">{text}</p>;
}

function PreviewContent({ kind, filename, url, loading }: DocumentPreviewProps) {
  if (loading) {
    return (
      <div className="flex h-full items-center justify-center">
        <Spinner size={20} label="Carregando a pré-visualização" className="text-ink-faint" />
      </div>
    );
  }
  const address = previewAddress(url);
  if (address === null) return <Notice text="Não foi possível carregar o arquivo agora. O botão de download continua disponível." />;
  const title = `Pré-visualização de ${filename}`;
  if (kind === 'PDF') {
    return <iframe src={address} title={title} sandbox={PDF_FRAME_SANDBOX} referrerPolicy="no-referrer" className="h-full w-full border-0" />;
  }
  if (kind === 'IMG') {
    return <img src={address} alt={title} loading="lazy" referrerPolicy="no-referrer" className="h-full w-full object-contain" />;
  }
  return <Notice text="Este tipo de arquivo não tem pré-visualização aqui — o original abre no navegador do sistema." />;
}

export function DocumentPreview(props: DocumentPreviewProps) {
  return (
    <div className="h-80 shrink-0 overflow-hidden rounded-xl border border-line bg-surface shadow-card">
      <PreviewContent {...props} />
    </div>
  );
}

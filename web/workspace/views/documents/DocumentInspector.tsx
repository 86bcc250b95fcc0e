// The right column: the shown document's original and what indexing kept of it.
import { Download, ExternalLink, type LucideIcon } from 'lucide-react';
import type { DocumentStructure, StoredDocument } from '../../../shared/api';
import { Button } from '../../ui';
import { DocumentIntelligence } from './DocumentIntelligence';
import { documentKind } from './document-kind';
import { DocumentPreview } from './DocumentPreview';
import { KindBadge } from './KindBadge';

interface DocumentInspectorProps {
  document: StoredDocument | null;
  previewUrl: string | null;
  previewLoading: boolean;
  structure: DocumentStructure | null;
  structureLoading: boolean;
  /** An open request for this document is still in flight. */
  opening: boolean;
  onOpen: (documentId: string) => void;
  onAsk: (document: StoredDocument) => void;
}

function IconButton({ label, icon: Icon, disabled, onClick }: { label: string; icon: LucideIcon; disabled: boolean; onClick: () => void }) {
  return (
    <Button size="sm" title={label} aria-label={label} disabled={disabled} onClick={onClick} className="text-ink-muted">
      <Icon aria-hidden className="size-3.5" />
    </Button>
  );
}

export function DocumentInspector(props: DocumentInspectorProps) {
  const { document, previewUrl, previewLoading, structure, structureLoading, opening, onOpen, onAsk } = props;
  if (document === null) {
    return (
      <aside className="flex min-h-0 items-center justify-center border-l border-line bg-surface-sunken px-8 assistant-button-room text-center text-xs leading-5 text-ink-muted">
        Selecione um documento para ver o original e o que a indexação guardou dele.
      </aside>
    );
  }
  const kind = documentKind(document.filename, document.contentType);
  const open = () => onOpen(document.id);
  return (
    <aside className="flex min-h-0 flex-col gap-4 overflow-y-auto border-l border-line bg-surface-sunken p-4 assistant-button-room">
      <header className="flex items-center gap-2.5">
        <KindBadge kind={kind} />
        <h2 title={document.filename} className="min-w-0 flex-1 truncate text-sm font-semibold text-ink">
          {document.filename}
        </h2>
        <IconButton label="Baixar o original" icon={Download} disabled={opening} onClick={open} />
        <IconButton label="Abrir no navegador do sistema" icon={ExternalLink} disabled={opening} onClick={open} />
      </header>
      <DocumentPreview kind={kind} filename={document.filename} url={previewUrl} loading={previewLoading} />
      <DocumentIntelligence
        document={document}
        structure={structure}
        structureLoading={structureLoading}
        onAsk={() => onAsk(document)}
      />
    </aside>
  );
}

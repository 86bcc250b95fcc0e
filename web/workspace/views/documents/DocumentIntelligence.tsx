// What indexing kept of the selected document, and the way to ask the assistant about it.
import { MessageSquareText, Sparkles } from 'lucide-react';
import { useId } from 'react';
import type { DocumentStructure, StoredDocument } from '../../../shared/api';
import { Button, Spinner } from '../../ui';
import { inspectorStatusLabel, structureSummary } from './document-labels';
import { outlineLines } from './outline';
import { StatusPill } from './StatusPill';

interface DocumentIntelligenceProps {
  document: StoredDocument;
  structure: DocumentStructure | null;
  structureLoading: boolean;
  onAsk: () => void;
}

function Outline({ structure }: { structure: DocumentStructure }) {
  if (structure.outline.length === 0) {
    return (
      <p className="text-xs leading-5 text-ink-muted">
        O arquivo não trouxe estrutura reconhecível (títulos, cláusulas) — a recuperação acontece por trechos.
      </p>
    );
  }
  return (
    <div>
      <h4 className="mb-1.5 text-[10px] font-semibold uppercase tracking-[0.12em] text-ink-faint">Estrutura do documento</h4>
      <ul className="max-h-64 overflow-y-auto border-l border-line text-xs text-ink-secondary">
        {outlineLines(structure.outline).map(({ key, node, depth }) => (
          <li key={key} title={node.path} style={{ paddingLeft: 10 + depth * 12 }} className="truncate py-0.5 hover:text-ink">
            {node.label}
          </li>
        ))}
      </ul>
    </div>
  );
}

function Body({ document, structure, structureLoading, onAsk }: DocumentIntelligenceProps) {
  if (structureLoading) {
    return (
      <p className="flex items-center gap-2 text-xs text-ink-muted">
        <Spinner className="text-ink-faint" />
        Lendo a estrutura…
      </p>
    );
  }
  if (document.indexStatus === 'indexed' && structure !== null) {
    return (
      <div className="flex flex-col gap-3">
        <p className="text-xs leading-5 text-ink-secondary">{structureSummary(structure)}</p>
        <Outline structure={structure} />
        <Button variant="primary" onClick={onAsk} className="h-auto! min-h-9 w-full whitespace-normal! py-2 text-center leading-snug">
          <MessageSquareText aria-hidden className="size-4" />
          Perguntar ao Ilvara sobre este documento
        </Button>
      </div>
    );
  }
  if (document.indexStatus === 'index_failed') {
    return (
      <p className="text-xs leading-5 text-danger">
        A indexação não terminou, então este documento ainda não responde a perguntas. Use “Indexar de novo” na lista para tentar
        outra vez.
      </p>
    );
  }
  return (
    <p className="text-xs leading-5 text-ink-muted">
      O documento está na fila de indexação. Assim que terminar, ele passa a responder às perguntas com citação.
    </p>
  );
}

export function DocumentIntelligence(props: DocumentIntelligenceProps) {
  const headingId = useId();
  return (
    <section aria-labelledby={headingId} className="rounded-xl border border-line bg-surface p-4 shadow-card">
      <div className="mb-3 flex items-center justify-between gap-2">
        <h3 id={headingId} className="flex min-w-0 items-center gap-1.5 text-[13px] font-semibold text-ink">
          <Sparkles aria-hidden className="size-3.5 shrink-0 text-primary-600" />
          Inteligência do documento
        </h3>
        <span className="shrink-0">
          <StatusPill label={inspectorStatusLabel(props.document.indexStatus)} />
        </span>
      </div>
      <Body {...props} />
    </section>
  );
}

// What a lawyer approved and what is already published into the office's graph.
import { Library } from 'lucide-react';
import type { KnowledgeState } from '../../stores/knowledge-store';
import type { StoreHook } from '../../stores/use-view-store';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { Spinner } from '../../ui/Spinner';
import { libraryLine } from './knowledge-labels';

export function LibraryPanel({ useKnowledge }: { useKnowledge: StoreHook<KnowledgeState> }) {
  const library = useKnowledge((state) => state.library);
  const publishing = useKnowledge((state) => state.publishing);
  const message = useKnowledge((state) => state.publicationMessage);
  const publish = useKnowledge((state) => state.publish);

  return (
    <section aria-label="Biblioteca do escritório" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-3">
        <Button variant="primary" disabled={publishing} onClick={() => void publish()}>
          {publishing && <Spinner />}
          Publicar aprovados
        </Button>
        <span className="text-xs text-ink-muted">só o que um advogado aprovou sai do rascunho para o grafo do escritório.</span>
      </div>
      {message !== '' && (
        <p role="status" className="m-0 text-[13px] text-ink-secondary">
          {message}
        </p>
      )}
      {library.length === 0 ? (
        <EmptyState
          icon={Library}
          title="Nada publicado ainda"
          description="A biblioteca cresce da fila de revisão: approvações viram conhecimento institucional publicado."
        />
      ) : (
        <ul aria-label="Achados da biblioteca" className="m-0 list-none divide-y divide-line rounded-xl border border-line p-0">
          {library.map((finding) => (
            <li key={finding.id} className="px-4 py-3">
              <div className="text-[13px] text-ink">{finding.statement}</div>
              <div className="text-xs text-ink-muted">{libraryLine(finding)}</div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

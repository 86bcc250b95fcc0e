// The review queue beside the evidence inspector of the finding being looked at.
import { Check, CircleAlert, ClipboardCheck, ScanSearch, X } from 'lucide-react';
import type { KnowledgeState } from '../../stores/knowledge-store';
import type { StoreHook } from '../../stores/use-view-store';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { Spinner } from '../../ui/Spinner';
import { evidenceSource, findingLine, verificationLabel } from './knowledge-labels';

export function ReviewPanel({ useKnowledge }: { useKnowledge: StoreHook<KnowledgeState> }) {
  const queue = useKnowledge((state) => state.queue);
  const loading = useKnowledge((state) => state.queueLoading);
  const inspected = useKnowledge((state) => state.inspected);
  const inspect = useKnowledge((state) => state.inspect);

  return (
    <section aria-label="Fila de revisão" className="grid grid-cols-1 gap-4 md:grid-cols-2">
      <div className="min-w-0">
        {loading && (
          <p className="m-0 flex items-center text-[13px] text-ink-muted">
            <Spinner />
            {' carregando a fila…'}
          </p>
        )}
        {!loading && queue.length === 0 && (
          <EmptyState
            icon={ClipboardCheck}
            title="Nada aguardando revisão"
            description="Achados do copiloto e extractions validadas chegam aqui antes de qualquer publicação."
          />
        )}
        {queue.length > 0 && (
          <ul aria-label="Achados na fila" className="m-0 flex list-none flex-col gap-2 p-0">
            {queue.map((finding) => (
              <li key={finding.id}>
                <button
                  type="button"
                  aria-pressed={inspected?.id === finding.id}
                  onClick={() => void inspect(finding)}
                  className={`w-full cursor-pointer rounded-lg border px-3 py-2 text-left ${
                    inspected?.id === finding.id ? 'border-primary-400 bg-primary-50' : 'border-line bg-surface hover:bg-surface-sunken'
                  }`}
                >
                  <span className="block text-[13px] text-ink">{finding.statement}</span>
                  <span className="block text-xs text-ink-muted">{findingLine(finding)}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <Inspector useKnowledge={useKnowledge} />
    </section>
  );
}

function Inspector({ useKnowledge }: { useKnowledge: StoreHook<KnowledgeState> }) {
  const inspected = useKnowledge((state) => state.inspected);
  const provenance = useKnowledge((state) => state.provenance);
  const reason = useKnowledge((state) => state.reason);
  const deciding = useKnowledge((state) => state.deciding);
  const reviewError = useKnowledge((state) => state.reviewError);
  const setReason = useKnowledge((state) => state.setReason);
  const decide = useKnowledge((state) => state.decide);
  const closeInspector = useKnowledge((state) => state.closeInspector);

  const error = reviewError !== '' && (
    <p role="alert" className="m-0 flex items-center gap-2 text-[13px] text-danger">
      <CircleAlert aria-hidden="true" size={16} />
      {reviewError}
    </p>
  );

  if (inspected === null) {
    return (
      <aside aria-label="Inspetor de evidência" className="rounded-xl border border-line p-4">
        {error}
        <EmptyState
          icon={ScanSearch}
          title="Selecione um achado"
          description="A evidência — fonte, página, trecho — aparece aqui, junto do estado de verificação."
        />
      </aside>
    );
  }

  const evidence = provenance?.canonical?.evidence ?? [];
  const graph = provenance?.graph ?? null;
  return (
    <aside aria-label="Inspetor de evidência" className="flex flex-col gap-3 rounded-xl border border-line p-4">
      <div className="flex items-start justify-between gap-2">
        <h2 className="m-0 text-[14px] font-semibold text-ink">{inspected.statement}</h2>
        <Button size="sm" variant="ghost" aria-label="Fechar inspetor" onClick={closeInspector}>
          <X aria-hidden="true" size={14} />
        </Button>
      </div>
      <dl className="m-0 grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-[13px]">
        <dt className="text-ink-muted">Estado</dt>
        <dd className="m-0 text-ink">{inspected.status}</dd>
        <dt className="text-ink-muted">Verificação</dt>
        <dd className="m-0 text-ink">{verificationLabel(inspected.verificationStatus)}</dd>
        <dt className="text-ink-muted">Origem</dt>
        <dd className="m-0 text-ink">{inspected.graphId}</dd>
      </dl>
      {evidence.length > 0 && (
        <ul aria-label="Evidência" className="m-0 flex list-none flex-col gap-2 p-0 text-xs">
          {evidence.map((item, index) => (
            <li key={index} className="rounded-md bg-surface-sunken px-2 py-1.5">
              <div className="text-ink-secondary">{evidenceSource(item)}</div>
              {item.passage !== undefined && item.passage !== null && <div className="text-ink">{`“${item.passage}”`}</div>}
            </li>
          ))}
        </ul>
      )}
      {graph !== null && (
        <details className="text-xs">
          <summary className="cursor-pointer text-ink-muted">linhagem no grafo (motor)</summary>
          <pre className="mt-2 overflow-x-auto rounded-md bg-surface-sunken p-2">{JSON.stringify(graph, null, 2)}</pre>
        </details>
      )}
      <textarea
        aria-label="Motivo da recusa"
        placeholder="por que este achado está errado? (obrigatório para recusar)"
        rows={2}
        value={reason}
        onChange={(event) => setReason(event.target.value)}
        className="rounded-lg border border-line-strong bg-surface px-2.5 py-2 text-[13px] text-ink"
      />
      {error}
      <div className="flex items-center gap-2">
        <Button variant="primary" disabled={deciding} onClick={() => void decide('approve')}>
          <Check aria-hidden="true" size={14} /> Aprovar
        </Button>
        <Button disabled={deciding || reason.trim() === ''} onClick={() => void decide('reject')}>
          Recusar
        </Button>
      </div>
    </aside>
  );
}

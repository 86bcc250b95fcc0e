// The office memory: documents that every answer may cite, and what the service saved by itself.
import { CircleAlert, Download, FolderOpen, Plus } from 'lucide-react';
import { useRef } from 'react';
import { dayMonthYear } from '../../../shared/utils';
import { createOfficeMemoryStore } from '../../stores/office-memory-store';
import { useOfficeServices } from '../../stores/office-services';
import { storeHook, useViewStore } from '../../stores/use-view-store';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { documentStatus, kindLabel, memorySize, originLabel } from './memory-labels';

const ACCEPTED = '.pdf,.docx,.txt,.png,.jpg,.jpeg';

function Failure({ text, onRetry }: { text: string; onRetry?: () => void }) {
  return (
    <div className="flex items-center gap-3">
      <p role="alert" className="m-0 flex flex-1 items-center gap-2 text-[13px] text-danger">
        <CircleAlert aria-hidden="true" size={16} className="shrink-0" />
        {text}
      </p>
      {onRetry !== undefined && (
        <Button size="sm" onClick={onRetry}>
          Tentar de novo
        </Button>
      )}
    </div>
  );
}

export function MemoryView() {
  const services = useOfficeServices();
  const store = useViewStore(() => createOfficeMemoryStore(services));
  const useMemory = storeHook(store);
  const documents = useMemory((state) => state.documents);
  const documentsError = useMemory((state) => state.documentsError);
  const memories = useMemory((state) => state.memories);
  const memoriesError = useMemory((state) => state.memoriesError);
  const uploadingName = useMemory((state) => state.uploadingName);
  const busyIds = useMemory((state) => state.busyIds);
  const actionError = useMemory((state) => state.actionError);
  const { read, upload, reindex, download, clearActionError } = store.getState();
  const chooser = useRef<HTMLInputElement>(null);

  return (
    <div className="mx-auto flex w-full max-w-[900px] flex-col gap-5 px-6 py-6">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <p className="m-0 text-[13px] text-ink-secondary">Documentos que o escritório inteiro alimenta — toda resposta pode citar o que está aqui.</p>
        <Button
          variant="primary"
          disabled={uploadingName !== null}
          onClick={() => {
            clearActionError();
            chooser.current?.click();
          }}
        >
          <Plus aria-hidden="true" size={14} />
          {uploadingName === null ? 'Adicionar documento' : `Enviando ${uploadingName}…`}
        </Button>
        <input
          ref={chooser}
          type="file"
          accept={ACCEPTED}
          aria-label="Escolher documento para a memória"
          tabIndex={-1}
          className="sr-only"
          onChange={(event) => {
            const input = event.currentTarget;
            const file = input.files?.[0];
            if (file === undefined) return;
            void upload(file).finally(() => {
              input.value = '';
            });
          }}
        />
      </div>

      <section aria-labelledby="memories-heading" className="flex flex-col gap-2">
        <h2 id="memories-heading" className="m-0 text-[14px] font-semibold text-ink">
          {memories === null ? 'Memórias salvas' : `Memórias salvas (${memories.length})`}
        </h2>
        <p className="m-0 text-xs text-ink-muted">O que a busca do app e o agente obtêm é salvo aqui sozinho — sem botão e sem ação.</p>
        {memoriesError !== null && <Failure text={memoriesError} onRetry={() => void read()} />}
        {memories === null && memoriesError === null && <p className="m-0 text-[13px] text-ink-muted">Carregando as memórias…</p>}
        {memories?.length === 0 && (
          <p className="m-0 text-[13px] text-ink-muted">
            Nada salvo ainda. Consulte um processo pela busca ou converse com o agente: o que for obtido aparece aqui sozinho.
          </p>
        )}
        {memories !== null && memories.length > 0 && (
          <ul aria-label="Memórias salvas" className="m-0 list-none divide-y divide-line rounded-xl border border-line p-0">
            {memories.map((memory) => (
              <li key={memory.id} className="px-4 py-3">
                <div className="whitespace-pre-wrap text-[13px] text-ink">{memory.content}</div>
                <div className="text-xs text-ink-muted">{`${kindLabel(memory.kind)} origem ${originLabel(memory)} · salvo em ${dayMonthYear(memory.createdAt)}`}</div>
              </li>
            ))}
          </ul>
        )}
      </section>

      {actionError !== null && <Failure text={actionError} />}

      <section aria-label="Documentos do escritório" className="flex flex-col gap-2">
        {documentsError !== null && <Failure text={documentsError} onRetry={() => void read()} />}
        {documents === null && documentsError === null && <p className="m-0 text-[13px] text-ink-muted">Carregando a memória…</p>}
        {documents?.length === 0 && (
          <EmptyState
            icon={FolderOpen}
            title="A memória do escritório está vazia"
            description="Adicione o primeiro documento — uma tese, um modelo, uma digitalização. Ele é indexado e passa a responder perguntas, citando o trecho e a origem."
          />
        )}
        {documents !== null && documents.length > 0 && (
          <ul aria-label="Documentos da memória" className="m-0 list-none divide-y divide-line rounded-xl border border-line p-0">
            {documents.map((document) => {
              const status = documentStatus(document);
              const busy = busyIds.includes(document.id);
              return (
                <li key={document.id} className="flex items-center gap-3 px-4 py-3">
                  <div className="min-w-0 flex-1">
                    <div className="truncate text-[13px] font-medium text-ink">{document.filename}</div>
                    <div className="text-xs text-ink-muted">
                      {`${memorySize(document.sizeBytes)} · adicionado em ${dayMonthYear(document.acquiredAt)} · `}
                      <span className={status.failed ? 'text-danger' : undefined}>{status.text}</span>
                    </div>
                  </div>
                  {document.indexStatus === 'index_failed' && (
                    <Button size="sm" disabled={busy} onClick={() => void reindex(document.id)}>
                      Reindexar
                    </Button>
                  )}
                  <Button size="sm" variant="ghost" aria-label={`Abrir ${document.filename}`} disabled={busy} onClick={() => void download(document.id)}>
                    <Download aria-hidden="true" size={14} />
                  </Button>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}

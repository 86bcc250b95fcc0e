// The office's knowledge graph: ask it a question, review the findings with their evidence, and
// publish what a lawyer approved. The view's store lives as long as the view.
import { createKnowledgeStore, type KnowledgeTab } from '../../stores/knowledge-store';
import { useOfficeServices } from '../../stores/office-services';
import { storeHook, useViewStore } from '../../stores/use-view-store';
import { LibraryPanel } from './LibraryPanel';
import { ReviewPanel } from './ReviewPanel';
import { SearchPanel } from './SearchPanel';

export function KnowledgeView() {
  const { api } = useOfficeServices();
  const store = useViewStore(() => createKnowledgeStore(api));
  const useKnowledge = storeHook(store);
  const tab = useKnowledge((state) => state.tab);
  const overview = useKnowledge((state) => state.overview);
  const total = useKnowledge((state) => state.total);
  const chooseTab = useKnowledge((state) => state.chooseTab);

  const tabs: Array<[KnowledgeTab, string]> = [
    ['buscar', 'Buscar'],
    ['revisar', overview === null ? 'Revisar' : `Revisar (${overview.pendingReview})`],
    ['biblioteca', 'Biblioteca'],
  ];

  return (
    <div className="mx-auto flex w-full max-w-[1100px] flex-col gap-4 px-6 py-6">
      {overview !== null && !overview.workspace.configured && (
        <p role="status" className="m-0 rounded-lg border border-warning-line bg-warning-soft px-3 py-2 text-[13px] text-warning">
          A plataforma de conhecimento ainda não está configurada neste ambiente — a fila de revisão continua disponível; a busca ao grafo
          avisa quando falhar.
        </p>
      )}
      <nav aria-label="Conhecimento" className="flex items-center gap-1 border-b border-line">
        {tabs.map(([key, label]) => (
          <button
            key={key}
            type="button"
            aria-current={tab === key ? 'page' : undefined}
            onClick={() => chooseTab(key)}
            className={`-mb-px h-9 cursor-pointer border-b-2 px-3 text-[13px] font-medium ${
              tab === key ? 'border-primary-500 text-ink' : 'border-transparent text-ink-muted hover:text-ink'
            }`}
          >
            {label}
          </button>
        ))}
      </nav>
      {tab === 'buscar' && <SearchPanel useKnowledge={useKnowledge} />}
      {tab === 'revisar' && <ReviewPanel useKnowledge={useKnowledge} />}
      {tab === 'biblioteca' && <LibraryPanel useKnowledge={useKnowledge} />}
      <p aria-live="polite" className="sr-only">{`${total} itens na fila`}</p>
    </div>
  );
}

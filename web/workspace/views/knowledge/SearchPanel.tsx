// A question to the office's graph within a scope, and the answer with its sources.
import { CircleAlert, Search } from 'lucide-react';
import type { KnowledgeScope } from '../../../shared/api';
import type { KnowledgeState } from '../../stores/knowledge-store';
import type { StoreHook } from '../../stores/use-view-store';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { Spinner } from '../../ui/Spinner';

const SCOPES: Array<[KnowledgeScope, string]> = [
  ['office', 'Conhecimento do escritório'],
  ['case', 'Deste caso'],
  ['public', 'Direito público'],
];

const FIELD = 'h-9 rounded-lg border border-line-strong bg-surface px-2.5 text-[13px] text-ink';

export function SearchPanel({ useKnowledge }: { useKnowledge: StoreHook<KnowledgeState> }) {
  const question = useKnowledge((state) => state.question);
  const scope = useKnowledge((state) => state.scope);
  const cases = useKnowledge((state) => state.cases);
  const caseId = useKnowledge((state) => state.caseId);
  const answer = useKnowledge((state) => state.answer);
  const asking = useKnowledge((state) => state.asking);
  const searchError = useKnowledge((state) => state.searchError);
  const setQuestion = useKnowledge((state) => state.setQuestion);
  const setScope = useKnowledge((state) => state.setScope);
  const setCaseId = useKnowledge((state) => state.setCaseId);
  const ask = useKnowledge((state) => state.ask);

  // Without a chosen case the scope reads as the office's own.
  const shownScope = scope === 'case' && caseId === '' ? 'office' : scope;

  return (
    <section aria-label="Busca semântica" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-2">
        <select aria-label="Escopo" className={FIELD} value={shownScope} onChange={(event) => setScope(event.target.value as KnowledgeScope)}>
          {SCOPES.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        {scope === 'case' && cases.length > 0 && (
          <select aria-label="Caso" className={FIELD} value={caseId} onChange={(event) => setCaseId(event.target.value)}>
            {cases.map((item) => (
              <option key={item.id} value={item.id}>
                {item.title ?? item.id}
              </option>
            ))}
          </select>
        )}
        <input
          aria-label="Pergunta"
          placeholder="o que a decisão disse sobre o prazo…"
          className={`${FIELD} min-w-[260px] flex-1`}
          value={question}
          onChange={(event) => setQuestion(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              void ask();
            }
          }}
        />
        <Button variant="primary" disabled={asking} onClick={() => void ask()}>
          {asking && <Spinner />}
          Perguntar
        </Button>
      </div>
      {searchError !== '' && (
        <p role="alert" className="m-0 flex items-center gap-2 text-[13px] text-danger">
          <CircleAlert aria-hidden="true" size={16} />
          {searchError}
        </p>
      )}
      {answer !== null && (
        <article className="rounded-xl border border-line p-4">
          <p className="m-0 whitespace-pre-wrap text-[13px] leading-5 text-ink">{answer.answer === '' ? 'O grafo não respondeu a esta pergunta.' : answer.answer}</p>
          {answer.sources.length > 0 && (
            <ul aria-label="Fontes" className="mt-3 mb-0 list-none p-0 text-xs text-ink-muted">
              {answer.sources.map((source, index) => (
                <li key={`${source.uri}-${index}`}>{source.title ?? source.uri}</li>
              ))}
            </ul>
          )}
        </article>
      )}
      {answer === null && searchError === '' && (
        <EmptyState
          icon={Search}
          title="Pergunte ao conhecimento do escritório"
          description="A resposta vem do grafo semântico limitado por contrato — com as fontes que a sustentam."
        />
      )}
    </section>
  );
}

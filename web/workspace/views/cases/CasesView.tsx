// "Meus casos": the office's cases, filled from the court-data source by the profile's OAB
// registration or one at a time by CNJ number, with search, filters, sort and pages.
import { Briefcase, CircleAlert, RefreshCw, SearchX } from 'lucide-react';
import { useEffect, useMemo, useState, type FormEvent } from 'react';
import type { Case } from '../../../shared/api';
import { formatCnj, formatOab } from '../../../shared/utils';
import { useProfile } from '../../profile-context';
import { filterCases, filtersActive, nextDeadlines, paginate, sortCases } from '../../stores/case-list-model';
import { useCaseFilters, useCases, useRecords } from '../../stores/records';
import { Button } from '../../ui/Button';
import { CnjInput } from '../../ui/CnjInput';
import { EmptyState } from '../../ui/EmptyState';
import { CaseControls } from './CaseControls';
import { CaseListItem } from './CaseListItem';
import { casesCountLabel, oabImportText } from './case-texts';

function useRegistration(): { number: string; state: string } | null {
  const number = useProfile((state) => state.profile?.oabNumber ?? null);
  const state = useProfile((state) => state.profile?.oabState ?? null);
  if (!number || !state) return null;
  return { number, state };
}

function Alert({ text }: { text: string }) {
  return (
    <p role="alert" className="m-0 flex items-center gap-2 text-[13px] text-danger">
      <CircleAlert aria-hidden="true" size={16} className="shrink-0" />
      {text}
    </p>
  );
}

function Status({ text }: { text: string }) {
  return (
    <p role="status" className="m-0 text-[13px] text-ink-secondary">
      {text}
    </p>
  );
}

function SourceBar({ registration }: { registration: { number: string; state: string } | null }) {
  const { cases: store } = useRecords();
  const importState = useCases((state) => state.importState);
  const empty = useCases((state) => state.cases === null || state.cases.length === 0);
  const label =
    importState.kind === 'in-flight' ? 'Atualizando…' : importState.kind === 'waiting' ? `Aguarde ${importState.secondsLeft} s` : 'Atualizar Processos';
  return (
    <div className="flex flex-wrap items-center gap-3 rounded-xl border border-line bg-surface-sunken px-4 py-3">
      <p className="m-0 flex-1 text-[13px] text-ink-secondary">
        {registration !== null ? (
          <>
            A fonte é consultada pela sua inscrição na OAB: <span className="font-mono text-ink">{formatOab(registration)}</span>
          </>
        ) : (
          'Nenhuma inscrição na OAB foi encontrada no seu perfil — conclua o onboarding para importar os seus casos, ou adicione um processo pelo número abaixo.'
        )}
      </p>
      <Button
        variant={empty ? 'primary' : 'secondary'}
        disabled={registration === null || importState.kind !== 'idle'}
        onClick={() => void store.getState().importFromOab(registration !== null)}
      >
        <RefreshCw aria-hidden="true" size={15} />
        {label}
      </Button>
    </div>
  );
}

function AddCaseForm() {
  const { cases: store } = useRecords();
  const adding = useCases((state) => state.adding);
  const [text, setText] = useState('');
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (await store.getState().addByCnj(text)) setText('');
  };
  return (
    <form onSubmit={(event) => void submit(event)} className="flex flex-wrap items-center gap-2">
      <CnjInput value={text} onChange={setText} disabled={adding} lead="Número do processo" label="Número do processo (CNJ) para adicionar um caso" />
      <Button type="submit" disabled={adding}>
        {adding ? 'Buscando…' : 'Adicionar caso'}
      </Button>
    </form>
  );
}

function CaseNotices() {
  const additionError = useCases((state) => state.additionError);
  const additionResult = useCases((state) => state.additionResult);
  const importState = useCases((state) => state.importState);
  const importError = useCases((state) => state.importError);
  const importResult = useCases((state) => state.importResult);
  const loadError = useCases((state) => state.loadError);
  const archiveError = useCases((state) => state.archiveError);
  return (
    <div className="grid gap-2 empty:hidden">
      {additionError !== null && <Alert text={additionError} />}
      {additionResult !== null && (
        <Status
          text={`${
            additionResult.imported
              ? 'Caso adicionado — o processo entrou com as partes e as movimentações que a fonte trouxe.'
              : 'Caso atualizado — as partes e as movimentações da fonte foram relidas para este processo.'
          } ${formatCnj(additionResult.cnj)}`}
        />
      )}
      {importState.kind === 'in-flight' && (
        <Status text="Buscando os processos na fonte processual. Quando a fonte está sob limite de consultas, a busca espera e retenta — a resposta pode levar até um minuto." />
      )}
      {importState.kind === 'waiting' && (
        <Status text={`A fonte limitou as consultas agora. Aguarde ${importState.secondsLeft} s para tentar de novo.`} />
      )}
      {importError !== null && <Alert text={importError} />}
      {importResult !== null && (
        <Status
          text={
            oabImportText(importResult) +
            (importResult.truncated ? ' A fonte tem mais processos do que esta busca coletou — a lista acima está limitada às primeiras páginas.' : '')
          }
        />
      )}
      {loadError !== null && <Alert text={loadError} />}
      {archiveError !== null && <Alert text={archiveError} />}
    </div>
  );
}

const NO_CASES: Case[] = [];

function CaseList() {
  const cases = useCases((state) => state.cases) ?? NO_CASES;
  const deadlines = useCases((state) => state.deadlines);
  const status = useCaseFilters((state) => state.status);
  const deadline = useCaseFilters((state) => state.deadline);
  const search = useCaseFilters((state) => state.search);
  const sort = useCaseFilters((state) => state.sort);
  const requestedPage = useCaseFilters((state) => state.page);
  const setPage = useCaseFilters((state) => state.setPage);
  const clearFilters = useCaseFilters((state) => state.clearFilters);

  const next = useMemo(() => nextDeadlines(deadlines), [deadlines]);
  // Filtering keeps the order, so the whole list is sorted only when the cases or the order
  // change, and a keystroke in the search only filters.
  const allSorted = useMemo(() => sortCases(cases, sort, next), [cases, sort, next]);
  const sorted = useMemo(() => filterCases(allSorted, next, { status, deadline, search }), [allSorted, next, status, deadline, search]);
  const shown = paginate(sorted, requestedPage);
  const counts = useMemo(() => {
    const active = cases.filter((item) => item.archivedAt === null).length;
    return { all: cases.length, active, archived: cases.length - active };
  }, [cases]);
  const filtered = filtersActive({ status, deadline, search });

  return (
    <div className="grid gap-4">
      <CaseControls counts={counts} filtered={filtered} />
      {shown.totalItems === 0 ? (
        <EmptyState
          icon={SearchX}
          title="Nenhum processo encontrado"
          description="Nenhum caso combina a busca e os filtros atuais. Limpe os filtros para ver todos os seus casos de novo."
        >
          <Button onClick={clearFilters}>Limpar filtros</Button>
        </EmptyState>
      ) : (
        <section aria-label="Casos" className="grid gap-2">
          <h3 className="m-0 text-xs font-semibold uppercase tracking-wide text-ink-muted">
            {casesCountLabel(shown.totalItems, cases.length, filtered)}
          </h3>
          <ul className="m-0 grid list-none gap-2 p-0">
            {shown.items.map((item) => (
              <CaseListItem key={item.id} item={item} nextDaysRemaining={next.get(item.id)?.daysRemaining} />
            ))}
          </ul>
          {shown.totalPages > 1 && (
            <nav aria-label="Paginação dos casos" className="flex items-center justify-center gap-3 pt-2">
              <Button size="sm" disabled={shown.page <= 1} onClick={() => setPage(shown.page - 1)}>
                Anterior
              </Button>
              <span className="text-[13px] text-ink-secondary">
                Página {shown.page} de {shown.totalPages}
              </span>
              <Button size="sm" disabled={shown.page >= shown.totalPages} onClick={() => setPage(shown.page + 1)}>
                Próxima
              </Button>
            </nav>
          )}
        </section>
      )}
    </div>
  );
}

export function CasesView() {
  const { cases: store } = useRecords();
  const registration = useRegistration();
  const loaded = useCases((state) => state.cases !== null);
  const empty = useCases((state) => state.cases?.length === 0);

  useEffect(() => {
    store.getState().openCases();
    return () => store.getState().close();
  }, [store]);

  return (
    <div className="mx-auto grid w-full max-w-[920px] gap-4 px-6 py-6">
      <SourceBar registration={registration} />
      <AddCaseForm />
      <CaseNotices />
      {!loaded && <p className="m-0 text-[13px] text-ink-muted">Carregando os seus casos…</p>}
      {empty && (
        <EmptyState
          icon={Briefcase}
          title="Importe os seus processos pela OAB, ou adicione um pelo número"
          description={
            registration !== null
              ? 'O Norvalesk busca na fonte processual os processos em que você atua e os guarda como casos do escritório — clique em Atualizar Processos. Para um processo específico, digite o número dele (CNJ) acima e clique em Adicionar caso. Repetir nunca duplica, e cada caso guarda as partes e as movimentações que a fonte trouxe.'
              : 'Conclua o onboarding com o seu número de inscrição para que o Norvalesk importe os seus casos da fonte processual — ou adicione um processo específico digitando o número dele (CNJ) acima.'
          }
        />
      )}
      {loaded && !empty && <CaseList />}
    </div>
  );
}

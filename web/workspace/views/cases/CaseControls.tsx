// The search, sort, deadline filter and status tabs over the case list, bound to the filter store.
import { Search } from 'lucide-react';
import type { CaseDeadlineFilter, CaseSort, CaseStatusFilter } from '../../stores/case-list-model';
import { useCaseFilters } from '../../stores/records';
import { Button } from '../../ui/Button';
import { Tabs } from '../../ui/Tabs';

const SORTS: Array<[CaseSort, string]> = [
  ['name-asc', 'Nome: A–Z'],
  ['name-desc', 'Nome: Z–A'],
  ['newest', 'Mais recentes (importação)'],
  ['oldest', 'Mais antigos (importação)'],
  ['deadline', 'Prazo mais próximo'],
];

const DEADLINE_FILTERS: Array<[CaseDeadlineFilter, string]> = [
  ['all', 'Todos os prazos'],
  ['overdue', 'Vencidos'],
  ['today', 'Vencem hoje'],
  ['next7', 'Próximos 7 dias'],
  ['none', 'Sem prazo'],
];

const SELECT = 'h-9 rounded-lg border border-line-strong bg-surface px-2 text-[13px] text-ink';

interface CaseControlsProps {
  counts: { all: number; active: number; archived: number };
  filtered: boolean;
}

export function CaseControls({ counts, filtered }: CaseControlsProps) {
  const search = useCaseFilters((state) => state.search);
  const sort = useCaseFilters((state) => state.sort);
  const deadline = useCaseFilters((state) => state.deadline);
  const status = useCaseFilters((state) => state.status);
  const setSearch = useCaseFilters((state) => state.setSearch);
  const setSort = useCaseFilters((state) => state.setSort);
  const setDeadline = useCaseFilters((state) => state.setDeadline);
  const setStatus = useCaseFilters((state) => state.setStatus);
  const clearFilters = useCaseFilters((state) => state.clearFilters);

  return (
    <div className="grid gap-3">
      <div className="flex flex-wrap items-center gap-2">
        <label className="relative flex min-w-[240px] flex-1 items-center">
          <Search aria-hidden="true" size={15} className="pointer-events-none absolute left-2.5 text-ink-muted" />
          <input
            type="search"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder="Buscar por nome ou número do processo…"
            aria-label="Buscar casos por nome ou número do processo"
            className="h-9 w-full rounded-lg border border-line-strong bg-surface pr-3 pl-8 text-[13px] text-ink"
          />
        </label>
        <select aria-label="Ordenar por" value={sort} onChange={(event) => setSort(event.target.value as CaseSort)} className={SELECT}>
          {SORTS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        <select
          aria-label="Filtrar por prazo"
          value={deadline}
          onChange={(event) => setDeadline(event.target.value as CaseDeadlineFilter)}
          className={SELECT}
        >
          {DEADLINE_FILTERS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
        {filtered && (
          <Button variant="ghost" onClick={clearFilters}>
            Limpar filtros
          </Button>
        )}
      </div>
      <Tabs
        items={[
          { key: 'all', label: 'Todos', count: counts.all },
          { key: 'active', label: 'Ativos', count: counts.active },
          { key: 'archived', label: 'Arquivados', count: counts.archived },
        ]}
        active={status}
        onChange={(key) => setStatus(key as CaseStatusFilter)}
      />
    </div>
  );
}

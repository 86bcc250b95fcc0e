// Search, status filter and sort above the table; at most one of the two popovers is open.
import { ArrowUpDown, Search, SlidersHorizontal, X } from 'lucide-react';
import { useState } from 'react';
import { OptionMenu } from './OptionMenu';
import { FILTER_OPTIONS, optionLabel, SORT_OPTIONS, type DocumentSort, type StatusFilter } from './table-options';

interface TableToolbarProps {
  search: string;
  filter: StatusFilter;
  sort: DocumentSort;
  onSearch: (text: string) => void;
  onFilter: (filter: StatusFilter) => void;
  onSort: (sort: DocumentSort) => void;
}

type OpenPopover = 'filters' | 'sort' | null;

export function TableToolbar({ search, filter, sort, onSearch, onFilter, onSort }: TableToolbarProps) {
  const [open, setOpen] = useState<OpenPopover>(null);
  const toggle = (popover: Exclude<OpenPopover, null>) => setOpen((current) => (current === popover ? null : popover));
  const close = (popover: Exclude<OpenPopover, null>) => setOpen((current) => (current === popover ? null : current));
  return (
    <div className="flex flex-wrap items-center gap-2 border-b border-line px-5 py-3">
      <div className="relative min-w-[12.5rem] max-w-sm flex-1">
        <Search aria-hidden className="pointer-events-none absolute left-2.5 top-1/2 size-3.5 -translate-y-1/2 text-ink-faint" />
        <input
          type="text"
          value={search}
          onChange={(event) => onSearch(event.target.value)}
          placeholder="Buscar em documentos…"
          aria-label="Buscar em documentos"
          className={`h-8 w-full rounded-lg border border-line bg-surface pl-8 ${search === '' ? 'pr-2.5' : 'pr-8'} text-[13px] text-ink placeholder:text-ink-faint focus:border-primary-300 focus:outline-none focus:ring-2 focus:ring-primary-100`}
        />
        {search !== '' && (
          <button
            type="button"
            aria-label="Limpar a busca"
            onClick={() => onSearch('')}
            className="absolute right-1.5 top-1/2 -translate-y-1/2 rounded p-1 text-ink-faint hover:bg-surface-sunken hover:text-ink"
          >
            <X aria-hidden className="size-3.5" />
          </button>
        )}
      </div>
      <div className="ml-auto flex items-center gap-2">
        <OptionMenu
          button={
            <>
              <SlidersHorizontal aria-hidden className="size-3.5" />
              Filtros
            </>
          }
          active={filter !== 'all'}
          heading="Status"
          options={FILTER_OPTIONS}
          value={filter}
          open={open === 'filters'}
          onToggle={() => toggle('filters')}
          onClose={() => close('filters')}
          onChoose={onFilter}
        />
        <OptionMenu
          button={
            <>
              <ArrowUpDown aria-hidden className="size-3.5" />
              {optionLabel(SORT_OPTIONS, sort)}
            </>
          }
          options={SORT_OPTIONS}
          value={sort}
          open={open === 'sort'}
          onToggle={() => toggle('sort')}
          onClose={() => close('sort')}
          onChoose={onSort}
        />
      </div>
    </div>
  );
}

// The library's scopes and the table's filter and sort choices, with the names they show.

export type DocumentScope = 'all' | 'recent' | 'case';
export type StatusFilter = 'all' | 'indexed' | 'processing' | 'attention';
export type DocumentSort = 'recent' | 'name' | 'size';

export interface Option<T extends string> {
  value: T;
  label: string;
}

export const SCOPE_OPTIONS: ReadonlyArray<Option<DocumentScope>> = [
  { value: 'all', label: 'Todos os documentos' },
  { value: 'recent', label: 'Recentes' },
  { value: 'case', label: 'Caso do piloto' },
];

export const FILTER_OPTIONS: ReadonlyArray<Option<StatusFilter>> = [
  { value: 'all', label: 'Todos os status' },
  { value: 'indexed', label: 'Indexados' },
  { value: 'processing', label: 'Indexando' },
  { value: 'attention', label: 'Requer atenção' },
];

export const SORT_OPTIONS: ReadonlyArray<Option<DocumentSort>> = [
  { value: 'recent', label: 'Atualizados recentemente' },
  { value: 'name', label: 'Nome (A–Z)' },
  { value: 'size', label: 'Maiores primeiro' },
];

export function optionLabel<T extends string>(options: ReadonlyArray<Option<T>>, value: T): string {
  return options.find((option) => option.value === value)?.label ?? '';
}

// The middle column: the scope's documents after search, filter and sort, under the uploads
// in flight; files dropped anywhere on it are uploaded.
import { FileSearch } from 'lucide-react';
import { useState } from 'react';
import type { StoredDocument } from '../../../shared/api';
import type { DocumentUpload } from '../../stores/workspace-types';
import { EmptyState, Spinner, useFileDrop } from '../../ui';
import { DocumentRow } from './DocumentRow';
import { tableRows } from './document-rows';
import { DropZone } from './DropZone';
import { ROW_GRID, SPARE_CELL } from './table-grid';
import type { DocumentSort, StatusFilter } from './table-options';
import { TableToolbar } from './TableToolbar';
import { UploadRow } from './UploadRow';

interface DocumentTableProps {
  documents: StoredDocument[];
  loading: boolean;
  uploads: DocumentUpload[];
  selectedId: string | null;
  opening: ReadonlySet<string>;
  reindexing: ReadonlySet<string>;
  onSelect: (documentId: string) => void;
  onUpload: (files: File[]) => void;
  onRemoveUpload: (uploadId: string) => void;
  onOpen: (documentId: string) => void;
  onReindex: (documentId: string) => void;
  onChooseFiles: () => void;
}

const HEADINGS = ['Nome', 'Status', 'Atualizado', 'Tamanho'];

export function DocumentTable(props: DocumentTableProps) {
  const { documents, loading, uploads, selectedId, opening, reindexing } = props;
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<StatusFilter>('all');
  const [sort, setSort] = useState<DocumentSort>('recent');
  const [menuId, setMenuId] = useState<string | null>(null);
  const { dragging, handlers } = useFileDrop(props.onUpload);
  const rows = tableRows(documents, { search, filter, sort });
  const empty = rows.length === 0 && uploads.length === 0;
  return (
    <section aria-label="Documentos do caso" className="@container flex min-h-0 min-w-0 flex-col bg-surface" {...handlers}>
      <TableToolbar search={search} filter={filter} sort={sort} onSearch={setSearch} onFilter={setFilter} onSort={setSort} />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div role="table">
          <div role="rowgroup" className="sticky top-0 z-20 bg-surface/95 backdrop-blur-sm">
            <div role="row" className={`border-b border-line px-5 py-2 text-[11px] font-medium uppercase tracking-wider text-ink-faint ${ROW_GRID}`}>
              {HEADINGS.map((heading, index) => (
                <div key={heading} role="columnheader" className={index === 2 || index === 3 ? SPARE_CELL : undefined}>
                  {heading}
                </div>
              ))}
              <div aria-hidden />
            </div>
          </div>
          <div role="rowgroup">
            {uploads.map((upload) => (
              <UploadRow key={upload.id} upload={upload} onRemove={() => props.onRemoveUpload(upload.id)} />
            ))}
            {rows.map((document) => (
              <DocumentRow
                key={document.id}
                document={document}
                selected={document.id === selectedId}
                menuOpen={menuId === document.id}
                opening={opening.has(document.id)}
                reindexing={reindexing.has(document.id)}
                onSelect={() => props.onSelect(document.id)}
                onToggleMenu={() => setMenuId((current) => (current === document.id ? null : document.id))}
                onCloseMenu={() => setMenuId((current) => (current === document.id ? null : current))}
                onOpen={() => props.onOpen(document.id)}
                onReindex={() => props.onReindex(document.id)}
              />
            ))}
          </div>
        </div>
        {empty && loading && (
          <div className="flex justify-center py-12">
            <Spinner size={20} label="Carregando os documentos" className="text-ink-faint" />
          </div>
        )}
        {empty && !loading && (
          <EmptyState
            icon={FileSearch}
            className="py-12"
            title={documents.length === 0 ? 'Nenhum documento no caso ainda — envie o primeiro.' : 'Nenhum documento corresponde à busca.'}
          />
        )}
        <DropZone dragging={dragging} onChooseFiles={props.onChooseFiles} />
      </div>
    </section>
  );
}

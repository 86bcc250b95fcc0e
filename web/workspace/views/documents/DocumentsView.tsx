// The library of the pilot case's documents: scopes, the table and the inspector. Every document
// fact lives in the workspace store; this view keeps only its scope, search, sort and menus.
import { CircleAlert } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { StoredDocument } from '../../../shared/api';
import { useWorkspace } from '../../stores/context';
import { askDraft } from './document-labels';
import { DocumentInspector } from './DocumentInspector';
import { DocumentLibraryPanel } from './DocumentLibraryPanel';
import { scopeDocuments } from './document-rows';
import { DocumentsHeader } from './DocumentsHeader';
import { DocumentTable } from './DocumentTable';
import { FileChooser } from './FileChooser';
import type { DocumentScope } from './table-options';
import { usePending } from './use-pending';

export function DocumentsView() {
  const documents = useWorkspace((state) => state.documents);
  const documentsLoading = useWorkspace((state) => state.documentsLoading);
  const documentsError = useWorkspace((state) => state.documentsError);
  const documentUploads = useWorkspace((state) => state.documentUploads);
  const selectedDocumentId = useWorkspace((state) => state.selectedDocumentId);
  const documentPreviewUrl = useWorkspace((state) => state.documentPreviewUrl);
  const documentPreviewLoading = useWorkspace((state) => state.documentPreviewLoading);
  const documentStructure = useWorkspace((state) => state.documentStructure);
  const documentStructureLoading = useWorkspace((state) => state.documentStructureLoading);
  const loadDocuments = useWorkspace((state) => state.loadDocuments);
  const selectDocument = useWorkspace((state) => state.selectDocument);
  const uploadDocuments = useWorkspace((state) => state.uploadDocuments);
  const removeDocumentUpload = useWorkspace((state) => state.removeDocumentUpload);
  const openDocument = useWorkspace((state) => state.openDocument);
  const reindexDocument = useWorkspace((state) => state.reindexDocument);
  const setComposerDraft = useWorkspace((state) => state.setComposerDraft);
  const focusComposer = useWorkspace((state) => state.focusComposer);

  const [scope, setScope] = useState<DocumentScope>('all');
  const chooser = useRef<HTMLInputElement>(null);
  const opening = usePending();
  const reindexing = usePending();

  useEffect(() => {
    void loadDocuments();
  }, [loadDocuments]);

  // The first document stands in for a missing selection; selecting it makes the store read its
  // preview and structure. A selection no longer listed is replaced once the list has settled.
  const firstId = documents[0]?.id ?? null;
  const selectionListed = documents.some((document) => document.id === selectedDocumentId);
  useEffect(() => {
    if (firstId === null) return;
    if (selectedDocumentId === null || (!selectionListed && !documentsLoading)) selectDocument(firstId);
  }, [firstId, selectedDocumentId, selectionListed, documentsLoading, selectDocument]);

  const shown = documents.find((document) => document.id === selectedDocumentId) ?? documents[0] ?? null;
  const now = Date.now();
  const chooseFiles = () => chooser.current?.click();
  const open = (documentId: string) => opening.run(documentId, () => openDocument(documentId));
  const reindex = (documentId: string) => reindexing.run(documentId, () => reindexDocument(documentId));
  const ask = (document: StoredDocument) => {
    setComposerDraft(askDraft(document.filename));
    focusComposer();
  };

  return (
    <div className="flex h-full min-h-0 flex-col bg-surface text-[13px] text-ink">
      <DocumentsHeader onChooseFiles={chooseFiles} />
      {documentsError !== null && (
        <div role="alert" className="mx-8 my-4 flex items-center gap-2 rounded-lg border border-danger-line bg-danger-soft px-3 py-2 text-danger">
          <CircleAlert aria-hidden className="size-4 shrink-0" />
          {documentsError}
        </div>
      )}
      <div className="grid min-h-0 flex-1 grid-cols-[clamp(10rem,15vw,15rem)_minmax(0,1fr)_clamp(14rem,24vw,26rem)]">
        <DocumentLibraryPanel scope={scope} documents={documents} now={now} onScopeChange={setScope} onChooseFiles={chooseFiles} />
        <DocumentTable
          documents={scopeDocuments(documents, scope, now)}
          loading={documentsLoading}
          uploads={documentUploads}
          selectedId={shown?.id ?? null}
          opening={opening.pending}
          reindexing={reindexing.pending}
          onSelect={selectDocument}
          onUpload={uploadDocuments}
          onRemoveUpload={removeDocumentUpload}
          onOpen={open}
          onReindex={reindex}
          onChooseFiles={chooseFiles}
        />
        <DocumentInspector
          document={shown}
          previewUrl={documentPreviewUrl}
          previewLoading={documentPreviewLoading}
          structure={documentStructure}
          structureLoading={documentStructureLoading}
          opening={shown !== null && opening.pending.has(shown.id)}
          onOpen={open}
          onAsk={ask}
        />
      </div>
      <FileChooser ref={chooser} onFiles={uploadDocuments} />
    </div>
  );
}

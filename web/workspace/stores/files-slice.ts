// The store's slice that moves files: the next question's attachments (uploaded at once and
// followed until the service has read them) and the pilot case's documents.
import type { StoredDocument } from '../../shared/api';
import { CHAT_IMAGE_POLICY, PILOT_CASE_ID } from '../../shared/utils/constants';
import type { DocumentIndexedNotice, DocumentIndexFailedNotice, DocumentRegisteredNotice } from '../chat/records';
import { applyPatch, isImageFile, patchFromDocument, uploadErrorText, type AttachmentPatch } from './attachment-rules';
import { latestRequest } from './latest-request';
import { localId } from './local-id';
import type { SliceContext } from './slice-context';
import type { Attachment, WorkspaceActions } from './workspace-types';

type FilesActions = Pick<
  WorkspaceActions,
  | 'attachFiles'
  | 'removeAttachment'
  | 'loadDocuments'
  | 'openDocument'
  | 'openAttachment'
  | 'selectDocument'
  | 'loadDocumentStructure'
  | 'uploadDocuments'
  | 'removeDocumentUpload'
  | 'reindexDocument'
>;

export interface FilesSlice extends FilesActions {
  /** For the chat handlers: a registration or indexing notice about an uploaded document. */
  applyDocumentNotice(documentId: string, patch: AttachmentPatch): void;
  /** On every connection: catch the indexing results that were missed meanwhile. */
  reconcileAttachments(): Promise<void>;
}

// Final notices for documents no attachment carries yet (their confirm answer is still on
// its way); bounded, oldest dropped first.
const EARLY_NOTICE_LIMIT = 32;

export function documentNoticePatch(
  event: 'registered' | 'indexed' | 'failed',
  notice: DocumentRegisteredNotice | DocumentIndexedNotice | DocumentIndexFailedNotice,
): AttachmentPatch {
  if (event === 'registered') return { status: 'registered' };
  if (event === 'indexed') return { status: 'indexed' };
  return { status: 'failed', error: (notice as DocumentIndexFailedNotice).message };
}

export function createFilesSlice({ set, get, deps, log, expireOn }: SliceContext): FilesSlice {
  const attachmentUploads = new Map<string, AbortController>();
  const documentUploadFiles = new Map<string, File>();
  const earlyNotices = new Map<string, AttachmentPatch>();
  const documentsRead = latestRequest();

  const patchAttachment = (id: string, change: (attachment: Attachment) => Attachment) =>
    set((state) => ({ attachments: state.attachments.map((a) => (a.id === id ? change(a) : a)) }));

  // Registered attachments take what a listing says of their documents.
  const applyListed = (documents: StoredDocument[]) => {
    const byId = new Map(documents.map((document) => [document.id, document]));
    set((state) => ({
      attachments: state.attachments.map((attachment) => {
        const document = attachment.documentId === undefined ? undefined : byId.get(attachment.documentId);
        if (attachment.status !== 'registered' || document === undefined) return attachment;
        const patch = patchFromDocument(attachment, document);
        return patch === null ? attachment : applyPatch(attachment, patch);
      }),
    }));
  };

  const openSigned = async (documentId: string) => {
    const credential = await deps.api.requestDownloadCredential(PILOT_CASE_ID, documentId);
    await deps.openAddress(credential.downloadUrl);
  };

  const uploadAttachment = async (attachment: Attachment, file: File, controller: AbortController) => {
    try {
      const document = await deps.upload.upload({
        caseId: PILOT_CASE_ID,
        file,
        signal: controller.signal,
        onProgress: ({ loaded, total }) => {
          if (!controller.signal.aborted) patchAttachment(attachment.id, (a) => ({ ...a, progress: total === 0 ? 0 : loaded / total }));
        },
      });
      if (controller.signal.aborted) return;
      patchAttachment(attachment.id, (a) => {
        let next = applyPatch({ ...a, progress: 1, documentId: document.id }, { status: 'registered' });
        const confirmed = patchFromDocument(next, document);
        if (confirmed !== null) next = applyPatch(next, confirmed);
        const early = earlyNotices.get(document.id);
        if (early !== undefined) next = applyPatch(next, early);
        return next;
      });
      earlyNotices.delete(document.id);
      void get().loadDocuments();
    } catch (error) {
      if (controller.signal.aborted) return;
      log('attachment upload failed', error);
      patchAttachment(attachment.id, (a) => applyPatch({ ...a }, { status: 'failed', error: uploadErrorText(error) }));
    } finally {
      attachmentUploads.delete(attachment.id);
    }
  };

  const uploadDocument = async (id: string, file: File) => {
    try {
      const document = await deps.upload.upload({
        caseId: PILOT_CASE_ID,
        file,
        onProgress: ({ loaded, total }) =>
          set((state) => ({
            documentUploads: state.documentUploads.map((u) => (u.id === id ? { ...u, progress: total === 0 ? 0 : loaded / total } : u)),
          })),
      });
      documentUploadFiles.delete(id);
      set((state) => ({ documentUploads: state.documentUploads.filter((u) => u.id !== id) }));
      await get().loadDocuments();
      get().selectDocument(document.id);
    } catch (error) {
      log('document upload failed', error);
      set((state) => ({
        documentUploads: state.documentUploads.map((u) => (u.id === id ? { ...u, status: 'failed', error: uploadErrorText(error) } : u)),
      }));
    }
  };

  const signPreview = async (documentId: string) => {
    set({ documentPreviewLoading: true });
    try {
      const credential = await deps.api.requestDownloadCredential(PILOT_CASE_ID, documentId);
      if (get().selectedDocumentId === documentId) set({ documentPreviewUrl: credential.downloadUrl });
    } catch (error) {
      if (!expireOn(error)) log('signing the document preview failed', error);
    } finally {
      if (get().selectedDocumentId === documentId) set({ documentPreviewLoading: false });
    }
  };

  return {
    attachFiles(files) {
      if (files.length === 0) return;
      const started: Array<[Attachment, File, AbortController]> = [];
      const added = files.map((file): Attachment => {
        const kind = isImageFile(file) ? 'image' : 'document';
        const attachment: Attachment = { id: localId('att'), name: file.name, sizeBytes: file.size, kind, status: 'uploading', progress: 0 };
        if (kind === 'image' && file.size >= CHAT_IMAGE_POLICY.maxImageBytes) {
          const megabytes = Math.floor(CHAT_IMAGE_POLICY.maxImageBytes / 1048576);
          return { ...attachment, status: 'failed', error: `A imagem passa de ${megabytes} MB — o limite que a IA consegue ler. Envie uma versão menor.` };
        }
        const controller = new AbortController();
        attachmentUploads.set(attachment.id, controller);
        started.push([attachment, file, controller]);
        return attachment;
      });
      set((state) => ({ attachments: [...state.attachments, ...added], submitError: null }));
      for (const [attachment, file, controller] of started) void uploadAttachment(attachment, file, controller);
    },

    removeAttachment(id) {
      attachmentUploads.get(id)?.abort();
      attachmentUploads.delete(id);
      set((state) => ({ attachments: state.attachments.filter((a) => a.id !== id) }));
    },

    applyDocumentNotice(documentId, patch) {
      const holder = get().attachments.find((a) => a.documentId === documentId);
      if (holder !== undefined) {
        patchAttachment(holder.id, (a) => applyPatch(a, patch));
        return;
      }
      // Only an attachment still uploading can come to carry this id.
      if (patch.status === 'registered' || !get().attachments.some((a) => a.status === 'uploading')) return;
      earlyNotices.delete(documentId);
      earlyNotices.set(documentId, patch);
      if (earlyNotices.size > EARLY_NOTICE_LIMIT) earlyNotices.delete(earlyNotices.keys().next().value!);
    },

    async reconcileAttachments() {
      if (!get().attachments.some((a) => a.documentId !== undefined && a.status === 'registered')) return;
      try {
        applyListed(await deps.api.listDocuments(PILOT_CASE_ID));
      } catch (error) {
        if (!expireOn(error)) log('reconciling attachments failed', error);
      }
    },

    async loadDocuments() {
      const isNewest = documentsRead.begin();
      set({ documentsLoading: true, documentsError: null });
      try {
        const documents = await deps.api.listDocuments(PILOT_CASE_ID);
        if (!isNewest()) return;
        set({ documents, documentsLoading: false });
        applyListed(documents);
      } catch (error) {
        if (!isNewest()) return;
        set({ documentsLoading: false });
        if (expireOn(error)) return;
        log('loading documents failed', error);
        set({ documentsError: 'Não foi possível carregar os documentos do caso agora.' });
      }
    },

    async openDocument(documentId) {
      try {
        await openSigned(documentId);
      } catch (error) {
        if (expireOn(error)) return;
        log('opening document failed', error);
        set({ documentsError: 'Não foi possível abrir o documento agora.' });
      }
    },

    async openAttachment(documentId) {
      try {
        await openSigned(documentId);
      } catch (error) {
        if (expireOn(error)) return;
        log('opening attachment failed', error);
        const text = 'Não foi possível abrir o anexo agora.';
        set({ submitError: text, conversationError: text });
      }
    },

    selectDocument(documentId) {
      set({ selectedDocumentId: documentId, documentPreviewUrl: null, documentStructure: null, documentsError: null, documentPreviewLoading: false });
      if (documentId === null) return;
      void get().loadDocumentStructure(documentId);
      void signPreview(documentId);
    },

    async loadDocumentStructure(documentId) {
      set({ documentStructureLoading: true });
      try {
        const structure = await deps.api.getDocumentStructure(PILOT_CASE_ID, documentId);
        if (get().selectedDocumentId === documentId) set({ documentStructure: structure });
      } catch (error) {
        if (!expireOn(error)) log('loading the document structure failed', error);
      } finally {
        if (get().selectedDocumentId === documentId) set({ documentStructureLoading: false });
      }
    },

    uploadDocuments(files) {
      if (files.length === 0) return;
      const entries = files.map((file) => {
        const id = localId('up');
        documentUploadFiles.set(id, file);
        return { id, name: file.name, sizeBytes: file.size, progress: 0, status: 'uploading' as const };
      });
      set((state) => ({ documentUploads: [...entries, ...state.documentUploads], documentsError: null }));
      for (const entry of entries) void uploadDocument(entry.id, documentUploadFiles.get(entry.id)!);
    },

    removeDocumentUpload(id) {
      documentUploadFiles.delete(id);
      set((state) => ({ documentUploads: state.documentUploads.filter((u) => u.id !== id) }));
    },

    async reindexDocument(documentId) {
      try {
        const document = await deps.api.reindexDocument(PILOT_CASE_ID, documentId);
        set((state) => ({ documents: state.documents.map((d) => (d.id === document.id ? document : d)) }));
      } catch (error) {
        if (expireOn(error)) return;
        log('reindexing failed', error);
        set({ documentsError: 'Não foi possível reenviar o documento para indexação agora.' });
      }
    },
  };
}

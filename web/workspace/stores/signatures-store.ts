// Signature requests: the list with its polling while any is pending, and the form that asks
// people to sign an office document, with the fields placed for each of them on the PDF.
// Placed fields belong to the document they were placed on: they count, show and travel only
// while that document is the chosen one, and come back when it is chosen again. An upload's answer
// applies only to the form it was started in and only while it is still the newest choice.
import { createStore, type StoreApi } from 'zustand/vanilla';
import {
  ApiError,
  type Profile,
  type SignatureContact,
  type SignatureField,
  type SignatureRecipient,
  type SignatureRequest,
  type SigningOrder,
  type StoredDocument,
} from '../../shared/api';
import { handleSessionExpiry } from '../../shared/errors';
import { UploadRefusedError } from '../../shared/upload';
import { latestRequest } from './latest-request';
import type { OfficeServices } from './office-services';
import { createPoller } from './poller';

export const POLL_MS = 3000;
export const SIGNABLE_EXTENSIONS = ['.pdf', '.docx', '.md', '.markdown', '.txt'];
export const TEXTS = {
  listFailed: 'Não foi possível carregar os pedidos de assinatura. Verifique a API e a rede.',
  officeFailed: 'Não foi possível carregar os documentos do escritório. Verifique a API e a rede.',
  notSignable: 'Para assinar, solte um PDF, DOCX, TXT ou Markdown — os outros formatos podem ser anexados à memória, mas não assinados.',
  uploadFailed: 'Não foi possível enviar o documento. Tente novamente.',
  noDocument: 'Solte um documento ou escolha um dos arquivos do escritório para assinar.',
  noRecipient: 'Nomeie ao menos um destinatário — nome e e-mail.',
  senderIncomplete: 'O remetente também assina: informe o nome e o e-mail dele — ou desmarque a opção.',
  sendFailed: 'Não foi possível enviar o pedido de assinatura. Tente novamente.',
} as const;

/** A field as the editor holds it: the service's field and a key of its own. */
export type KeyedField = SignatureField & { key: string };
/** Fields by the id of the document they were placed on. */
type Placements = Record<string, KeyedField[]>;

interface RecipientRow {
  name: string;
  email: string;
  fields: Placements;
}

/** A file of the open form that is still uploading. */
interface RunningUpload {
  id: number;
  name: string;
}

interface ChosenDocument {
  id: string;
  filename: string;
  isPdf: boolean;
  sourceFile: File | null;
}

interface SignaturesFields {
  requests: SignatureRequest[] | null;
  requestsError: string | null;
  formOpen: boolean;
  rows: RecipientRow[];
  message: string;
  signingOrder: SigningOrder;
  editorOpen: boolean;
  senderSigns: boolean;
  senderName: string;
  senderEmail: string;
  senderFields: Placements;
  chosen: ChosenDocument | null;
  officeDocuments: StoredDocument[];
  contacts: SignatureContact[];
  formError: string | null;
  success: string | null;
  /** The open form's uploads still running, oldest first; the notice names the newest. */
  uploads: RunningUpload[];
  sending: boolean;
}

interface EditorSigner {
  id: string;
  kind: 'recipient' | 'sender';
  label: string;
  fields: KeyedField[];
}

interface SignaturesActions {
  open(): void;
  close(): void;
  readRequests(): Promise<void>;
  openForm(sender: { profile: Profile | null; sessionEmail: string | null }): Promise<void>;
  cancelForm(): void;
  chooseFile(file: File): Promise<void>;
  chooseOfficeDocument(id: string): void;
  clearDocument(): void;
  addContact(contact: SignatureContact): void;
  addRow(): void;
  removeRow(index: number): void;
  setRow(index: number, change: Partial<Pick<RecipientRow, 'name' | 'email'>>): void;
  setMessage(message: string): void;
  setSigningOrder(order: SigningOrder): void;
  setSenderSigns(signs: boolean): void;
  setSender(change: { name?: string; email?: string }): void;
  openEditor(): void;
  closeEditor(): void;
  editorSigners(): EditorSigner[];
  commitEditor(result: Array<{ id: string; fields: KeyedField[] }>): void;
  loadBytes(): Promise<Uint8Array>;
  send(): Promise<void>;
}

export type SignaturesState = SignaturesFields & SignaturesActions;
export type SignaturesStore = StoreApi<SignaturesState>;

const isPdfName = (name: string): boolean => name.toLowerCase().endsWith('.pdf');

export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

const emptyRow = (): RecipientRow => ({ name: '', email: '', fields: {} });
const complete = (row: { name: string; email: string }) => row.name.trim() !== '' && row.email.trim() !== '';

/** The fields placed on the chosen document, or null when there are none there. */
export function fieldsOn(placements: Placements, chosen: ChosenDocument | null): KeyedField[] | null {
  if (chosen === null || !chosen.isPdf) return null;
  const fields = placements[chosen.id];
  return fields !== undefined && fields.length > 0 ? fields : null;
}

function withPlacement(placements: Placements, documentId: string, fields: KeyedField[]): Placements {
  const next = { ...placements };
  if (fields.length === 0) delete next[documentId];
  else next[documentId] = fields;
  return next;
}

const toService = (fields: KeyedField[]): SignatureField[] =>
  fields.map(({ type, page, positionX, positionY, width, height }) => ({ type, page, positionX, positionY, width, height }));

function recipientOf(name: string, email: string, fields: KeyedField[] | null): SignatureRecipient {
  const recipient: SignatureRecipient = { name: name.trim(), email: email.trim() };
  if (fields !== null) recipient.fields = toService(fields);
  return recipient;
}

function formFields(): Omit<SignaturesFields, 'requests' | 'requestsError' | 'officeDocuments' | 'contacts'> {
  return {
    formOpen: false, rows: [emptyRow()], message: '', signingOrder: 'parallel', editorOpen: false, senderSigns: false,
    senderName: '', senderEmail: '', senderFields: {}, chosen: null, formError: null, success: null, uploads: [], sending: false,
  };
}

export function createSignaturesStore(services: OfficeServices, { pollMs = POLL_MS }: { pollMs?: number } = {}): SignaturesStore {
  const { api, upload, expire } = services;
  const listReads = latestRequest();
  // Each opening of the form takes a ticket: what was started in an earlier form applies nowhere.
  const forms = latestRequest();
  let isOpenForm: () => boolean = () => false;
  // Choosing a document (a file, an office document, none) takes a ticket, so an upload that
  // ends after a later choice leaves that choice alone.
  const choices = latestRequest();
  let nextUpload = 0;
  let closed = false;
  // The bytes of one document for the field editor; a failed download is not kept.
  let cache: { id: string; bytes: Promise<Uint8Array> } | null = null;

  return createStore<SignaturesState>()((set, get) => {
    const anyPending = () => get().requests?.some((request) => request.status === 'pending') ?? false;

    const poller = createPoller<SignatureRequest[]>({
      intervalMs: pollMs,
      read: async () => {
        listReads.begin();
        return (await api.listSignatureRequests()).requests;
      },
      onAnswer: (requests) => {
        if (closed) return false;
        set({ requests, requestsError: null });
        return anyPending();
      },
      // A failed poll keeps the last list, and so the polling while that list has a pending request.
      onFailure: (error) => {
        if (closed || handleSessionExpiry(error, expire)) return false;
        console.error('signature requests failed', error);
        set({ requestsError: TEXTS.listFailed });
        return anyPending();
      },
    });

    const dropCache = () => {
      cache = null;
    };

    return {
      requests: null,
      requestsError: null,
      officeDocuments: [],
      contacts: [],
      ...formFields(),

      open() {
        closed = false;
        void get().readRequests();
      },

      close() {
        closed = true;
        listReads.begin();
        forms.begin();
        isOpenForm = () => false;
        choices.begin();
        poller.stop();
        dropCache();
      },

      async readRequests() {
        poller.stop();
        const isNewest = listReads.begin();
        try {
          const { requests } = await api.listSignatureRequests();
          if (closed || !isNewest()) return;
          set({ requests, requestsError: null });
        } catch (error) {
          if (closed || !isNewest() || handleSessionExpiry(error, expire)) return;
          console.error('signature requests failed', error);
          set({ requestsError: TEXTS.listFailed });
        }
        // Polling follows the last list read: a failed read leaves it, and its pending requests, as they were.
        if (anyPending() && !poller.running) poller.start();
      },

      async openForm({ profile, sessionEmail }) {
        dropCache();
        const isNewest = forms.begin();
        isOpenForm = isNewest;
        choices.begin();
        set({
          ...formFields(),
          formOpen: true,
          senderName: profile?.professionalName || profile?.fullName || '',
          senderEmail: profile?.contactEmail || sessionEmail || '',
        });
        try {
          const [documents, { contacts }] = await Promise.all([api.listOfficeDocuments(), api.listSignatureContacts()]);
          if (closed || !isNewest()) return;
          set({ officeDocuments: documents.filter((document) => document.indexStatus !== 'pending_upload'), contacts });
        } catch (error) {
          if (closed || !isNewest() || handleSessionExpiry(error, expire)) return;
          console.error('office documents for signing failed', error);
          set({ formError: TEXTS.officeFailed });
        }
      },

      cancelForm: () => set({ formOpen: false, editorOpen: false }),

      async chooseFile(file) {
        set({ formError: null });
        if (!SIGNABLE_EXTENSIONS.includes(extensionOf(file.name))) {
          set({ formError: TEXTS.notSignable });
          return;
        }
        const inThisForm = isOpenForm;
        const isNewestChoice = choices.begin();
        const running: RunningUpload = { id: ++nextUpload, name: file.name };
        set((state) => ({ uploads: [...state.uploads, running] }));
        try {
          const document = await upload.uploadOffice({ file });
          if (closed || !inThisForm()) return;
          // The document is the office's now, whichever document the lawyer went on to choose.
          set((state) => ({ officeDocuments: [document, ...state.officeDocuments.filter((item) => item.id !== document.id)] }));
          if (!isNewestChoice()) return;
          cache = { id: document.id, bytes: file.arrayBuffer().then((buffer) => new Uint8Array(buffer)) };
          set({ chosen: { id: document.id, filename: document.filename, isPdf: isPdfName(document.filename), sourceFile: file } });
        } catch (error) {
          if (closed || handleSessionExpiry(error, expire)) return;
          if (!(error instanceof UploadRefusedError)) console.error('document upload for signing failed', error);
          if (!inThisForm() || !isNewestChoice()) return;
          const named = error instanceof UploadRefusedError || error instanceof ApiError || error instanceof Error;
          set({ formError: named && (error as Error).message !== '' ? (error as Error).message : TEXTS.uploadFailed });
        } finally {
          if (!closed && inThisForm()) set((state) => ({ uploads: state.uploads.filter((item) => item !== running) }));
        }
      },

      chooseOfficeDocument(id) {
        choices.begin();
        dropCache();
        const document = get().officeDocuments.find((item) => item.id === id);
        set({ chosen: document === undefined ? null : { id: document.id, filename: document.filename, isPdf: isPdfName(document.filename), sourceFile: null } });
      },

      clearDocument() {
        choices.begin();
        dropCache();
        set({ chosen: null });
      },

      addContact(contact) {
        const email = contact.email.trim().toLowerCase();
        const { rows } = get();
        if (rows.some((row) => row.email.trim().toLowerCase() === email)) return;
        const blank = rows.findIndex((row) => row.name.trim() === '' && row.email.trim() === '');
        if (blank >= 0) {
          set({ rows: rows.map((row, index) => (index === blank ? { ...row, name: contact.name, email: contact.email } : row)) });
        } else {
          set({ rows: [...rows, { name: contact.name, email: contact.email, fields: {} }] });
        }
      },

      addRow: () => set((state) => ({ rows: [...state.rows, emptyRow()] })),

      removeRow(index) {
        const { rows } = get();
        if (rows.length < 2) return;
        set({ rows: rows.filter((_, at) => at !== index) });
      },

      setRow: (index, change) => set((state) => ({ rows: state.rows.map((row, at) => (at === index ? { ...row, ...change } : row)) })),
      setMessage: (message) => set({ message }),
      setSigningOrder: (signingOrder) => set({ signingOrder }),

      setSenderSigns(signs) {
        const { chosen, senderFields } = get();
        // Unticking drops the sender's fields on this document.
        set({ senderSigns: signs, ...(signs || chosen === null ? {} : { senderFields: withPlacement(senderFields, chosen.id, []) }) });
      },

      setSender: (change) =>
        set((state) => ({ senderName: change.name ?? state.senderName, senderEmail: change.email ?? state.senderEmail })),

      openEditor() {
        if (get().chosen?.isPdf) set({ editorOpen: true });
      },

      closeEditor: () => set({ editorOpen: false }),

      editorSigners() {
        const { rows, senderName, senderFields, chosen } = get();
        return [
          ...rows.map((row, index) => ({
            id: `r${index}`,
            kind: 'recipient' as const,
            label: row.name.trim() || `Signatário ${index + 1}`,
            fields: fieldsOn(row.fields, chosen) ?? [],
          })),
          { id: 'sender', kind: 'sender' as const, label: senderName.trim() || 'Remetente', fields: fieldsOn(senderFields, chosen) ?? [] },
        ];
      },

      commitEditor(result) {
        const { chosen } = get();
        if (chosen === null) {
          set({ editorOpen: false });
          return;
        }
        const patch: Partial<SignaturesFields> = { editorOpen: false };
        let rows = get().rows;
        for (const { id, fields } of result) {
          if (id === 'sender') {
            patch.senderFields = withPlacement(get().senderFields, chosen.id, fields);
            if (fields.length > 0) patch.senderSigns = true;
            continue;
          }
          const index = Number(id.slice(1));
          if (!id.startsWith('r') || !Number.isInteger(index) || rows[index] === undefined) continue;
          rows = rows.map((row, at) => (at === index ? { ...row, fields: withPlacement(row.fields, chosen.id, fields) } : row));
        }
        set({ ...patch, rows });
      },

      loadBytes() {
        const { chosen } = get();
        if (chosen === null) return Promise.reject(new Error('no document chosen'));
        if (chosen.sourceFile !== null) return chosen.sourceFile.arrayBuffer().then((buffer) => new Uint8Array(buffer));
        if (cache?.id === chosen.id) return cache.bytes;
        const entry = { id: chosen.id, bytes: api.fetchOfficeDocumentContent(chosen.id) };
        cache = entry;
        // Only a download that worked is kept for the next opening.
        entry.bytes.catch(() => {
          if (cache === entry) cache = null;
        });
        return entry.bytes;
      },

      async send() {
        const state = get();
        // The button is disabled meanwhile; a file still uploading could become the chosen one.
        if (state.sending || state.uploads.length > 0) return;
        if (state.chosen === null) {
          set({ formError: TEXTS.noDocument });
          return;
        }
        const rows = state.rows.filter(complete);
        if (rows.length === 0) {
          set({ formError: TEXTS.noRecipient });
          return;
        }
        if (state.senderSigns && !complete({ name: state.senderName, email: state.senderEmail })) {
          set({ formError: TEXTS.senderIncomplete });
          return;
        }
        set({ sending: true, formError: null });
        const recipients = rows.map((row) => recipientOf(row.name, row.email, fieldsOn(row.fields, state.chosen)));
        if (state.senderSigns) recipients.push(recipientOf(state.senderName, state.senderEmail, fieldsOn(state.senderFields, state.chosen)));
        const message = state.message.trim();
        try {
          await api.requestDocumentSignature(state.chosen.id, {
            signingOrder: state.signingOrder,
            ...(message !== '' ? { message } : {}),
            recipients,
          });
          if (closed) return;
          set({
            formOpen: false,
            editorOpen: false,
            success:
              recipients.length === 1
                ? 'Pedido enviado — o destinatário recebeu o e-mail com o link.'
                : `Pedido enviado — ${recipients.length} destinatários receberam o e-mail com o link.`,
          });
          void get().readRequests();
        } catch (error) {
          if (closed || handleSessionExpiry(error, expire)) return;
          console.error('signature request failed', error);
          set({ formError: error instanceof ApiError && error.message !== '' ? error.message : TEXTS.sendFailed });
          void get().readRequests();
        } finally {
          if (!closed) set({ sending: false });
        }
      },
    };
  });
}

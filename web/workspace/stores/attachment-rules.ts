// The rules of the next question's files: what blocks sending, the texts of failures, and
// the order statuses move in.
import type { StoredDocument } from '../../shared/api';
import { UploadRefusedError } from '../../shared/upload';
import type { Attachment, AttachmentStatus } from './workspace-types';

export const MAX_ATTACHMENTS = 10;
export const MAX_IMAGES = 4;

export function isImageFile(file: { name: string; type?: string }): boolean {
  return (file.type ?? '').startsWith('image/') || /\.(png|jpe?g)$/i.test(file.name);
}

/** The message that blocks sending, first match wins; null when the question may go. */
export function submitGuard(attachments: Attachment[]): string | null {
  if (attachments.some((a) => a.status === 'uploading')) return 'Aguarde o envio do arquivo terminar para enviar a pergunta.';
  const failed = attachments.find((a) => a.status === 'failed' && (a.kind === 'document' || a.documentId === undefined));
  if (failed) return `Remova «${failed.name}» para enviar — ${failed.error ?? 'o arquivo não pôde ser lido'}.`;
  const reading = attachments.find((a) => a.kind === 'document' && a.status === 'registered');
  if (reading) return `Aguarde a leitura de «${reading.name}» terminar para enviar a pergunta.`;
  return null;
}

const UPLOAD_CODE_TEXTS: Record<string, string> = {
  unsupported_file: 'O arquivo não é aceito (tipo ou tamanho).',
  object_not_found: 'O envio não completou. Tente novamente.',
  not_found_in_scope: 'Este caso não está disponível para você.',
};

export function uploadErrorText(error: unknown): string {
  if (error instanceof UploadRefusedError) return error.message;
  const code = typeof error === 'object' && error !== null ? (error as { code?: unknown }).code : undefined;
  return (typeof code === 'string' ? UPLOAD_CODE_TEXTS[code] : undefined) ?? 'Não foi possível enviar o arquivo agora.';
}

const READING_FAILURES: Record<string, string> = {
  parse_failed: 'o arquivo não pôde ser interpretado',
  no_text_found: 'não foi possível extrair texto do arquivo',
  embedding_unavailable: 'o serviço de leitura está indisponível',
  storage_unavailable: 'o armazenamento está indisponível',
};

export function readingFailedText(name: string, failureCode: string | null | undefined): string {
  const reason = (failureCode ? READING_FAILURES[failureCode] : undefined) ?? 'a leitura falhou';
  return `A leitura de «${name}» falhou — ${reason}. Reenvie pela tela de Documentos.`;
}

const RANK: Record<AttachmentStatus, number> = { uploading: 0, registered: 1, indexed: 2, failed: 2 };

/** A status never moves backwards, and a final one (indexed, failed) stays. */
export function canMove(from: AttachmentStatus, to: AttachmentStatus): boolean {
  if (RANK[from] === 2) return false;
  return RANK[to] >= RANK[from];
}

export type AttachmentPatch = Pick<Attachment, 'status'> & Partial<Pick<Attachment, 'error'>>;

/** What a listed (or just confirmed) document says of its attachment, when it says anything final. */
export function patchFromDocument(attachment: Attachment, document: Pick<StoredDocument, 'indexStatus' | 'failureCode'>): AttachmentPatch | null {
  if (document.indexStatus === 'indexed') return { status: 'indexed' };
  if (document.indexStatus === 'index_failed') return { status: 'failed', error: readingFailedText(attachment.name, document.failureCode) };
  return null;
}

export function applyPatch(attachment: Attachment, patch: AttachmentPatch): Attachment {
  if (!canMove(attachment.status, patch.status)) return attachment;
  const next: Attachment = { ...attachment, status: patch.status };
  if (patch.error !== undefined) next.error = patch.error;
  return next;
}

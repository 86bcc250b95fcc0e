// Documents go straight to storage: a pre-signed address from the service, a PUT of
// the bytes, then a confirmation so the service registers and indexes the file.
import type { StoredDocument, UploadAnnouncement, UploadCredential } from './api';
import { isLoopbackHost } from './service-address';

export class UploadRefusedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'UploadRefusedError';
  }
}

export interface AllowedFileType {
  extension: string;
  contentType: string;
}

export const UPLOAD_POLICY = Object.freeze({
  maxSizeBytes: 52428800,
  allowed: Object.freeze<AllowedFileType[]>([
    { extension: '.pdf', contentType: 'application/pdf' },
    { extension: '.docx', contentType: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document' },
    { extension: '.txt', contentType: 'text/plain' },
    { extension: '.png', contentType: 'image/png' },
    { extension: '.jpg', contentType: 'image/jpeg' },
    { extension: '.jpeg', contentType: 'image/jpeg' },
  ]),
});

/** Meeting minutes filed into a case are Markdown; only that flow accepts them. */
export const MINUTES_FILE_TYPE: AllowedFileType = Object.freeze({ extension: '.md', contentType: 'text/markdown' });

/** What is being filed: an ordinary document, or the minutes of a meeting. */
export type UploadKind = 'document' | 'minutes';

export const PUT_INACTIVITY_TIMEOUT_MS = 120000;

export interface UploadProgress {
  loaded: number;
  total: number;
}

export interface OfficeUploadRequest {
  file: File;
  onProgress?: (progress: UploadProgress) => void;
  signal?: AbortSignal;
  kind?: UploadKind;
}

export interface CaseUploadRequest extends OfficeUploadRequest {
  caseId: string;
}

/** The part of the service client the uploads use. */
export interface UploadApi {
  requestUploadCredential(caseId: string, file: UploadAnnouncement): Promise<UploadCredential>;
  confirmDocument(caseId: string, documentId: string): Promise<StoredDocument>;
  requestOfficeUploadCredential(file: UploadAnnouncement): Promise<UploadCredential>;
  confirmOfficeDocument(documentId: string): Promise<StoredDocument>;
}

const TEXT = {
  failed: 'O envio do arquivo falhou. Tente novamente.',
  interrupted: 'O envio do arquivo foi interrompido. Tente novamente.',
  timedOut: 'O envio do arquivo demorou demais e foi interrompido. Verifique a conexão e tente novamente.',
  cancelled: 'Envio cancelado.',
  badAddress: 'O endereço de envio do arquivo veio inválido.',
  internalAddress:
    'O armazenamento de documentos está configurado num endereço interno do servidor e não pode ser alcançado daqui. ' +
    'Avise o suporte: o endereço público do storage precisa ser configurado.',
  clearText: 'O endereço de envio do arquivo precisa usar https.',
};

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot).toLowerCase();
}

/** Refuses, before anything is sent, a file the service will not take. */
export function checkUploadFile(file: Pick<File, 'name' | 'size'>, kind: UploadKind = 'document'): void {
  const extension = extensionOf(file.name);
  const accepted = UPLOAD_POLICY.allowed.some((type) => type.extension === extension) ||
    (kind === 'minutes' && extension === MINUTES_FILE_TYPE.extension);
  if (!accepted) {
    throw new UploadRefusedError(
      `O tipo "${extension === '' ? 'sem extensão' : extension}" não é aceito. Anexe PDF, DOCX, TXT, PNG ou JPEG.`,
    );
  }
  if (file.size > UPLOAD_POLICY.maxSizeBytes) {
    throw new UploadRefusedError(`O arquivo passa de ${Math.round(UPLOAD_POLICY.maxSizeBytes / 1048576)} MB.`);
  }
}

/**
 * Refuses an upload address that does not parse, points into the server's internal network, or
 * would carry the bytes in clear text off this machine (they leave without the service's protection).
 */
export function checkUploadAddress(uploadUrl: string): void {
  let url: URL;
  try {
    url = new URL(uploadUrl);
  } catch {
    throw new UploadRefusedError(TEXT.badAddress);
  }
  const host = url.hostname.toLowerCase();
  if (host.endsWith('.cluster.local')) throw new UploadRefusedError(TEXT.internalAddress);
  if (url.protocol !== 'https:' && !(url.protocol === 'http:' && isLoopbackHost(host))) throw new UploadRefusedError(TEXT.clearText);
}

function throwIfAborted(signal: AbortSignal | undefined): void {
  if (signal?.aborted) throw new UploadRefusedError(TEXT.cancelled);
}

export interface PutOptions {
  method?: string;
  headers: Record<string, string>;
  onProgress?: (progress: UploadProgress) => void;
  signal?: AbortSignal;
  inactivityTimeoutMs?: number;
}

/**
 * PUTs a body to a storage address. The time-out counts from the last sign of life
 * (sent bytes or answer progress), so a large file on a slow but moving line finishes.
 */
export function putToStorage(url: string, body: Blob, options: PutOptions): Promise<void> {
  return new Promise((resolve, reject) => {
    if (options.signal?.aborted) {
      reject(new UploadRefusedError(TEXT.cancelled));
      return;
    }
    const xhr = new XMLHttpRequest();
    const limit = options.inactivityTimeoutMs ?? PUT_INACTIVITY_TIMEOUT_MS;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let outcome: string | null = null;
    const finish = (error: UploadRefusedError | null) => {
      clearTimeout(timer);
      options.signal?.removeEventListener('abort', onAbort);
      if (error) reject(error);
      else resolve();
    };
    const stop = (text: string) => {
      if (outcome !== null) return;
      outcome = text;
      xhr.abort();
    };
    const alive = () => {
      clearTimeout(timer);
      timer = setTimeout(() => stop(TEXT.timedOut), limit);
    };
    const onAbort = () => stop(TEXT.cancelled);

    xhr.open(options.method ?? 'PUT', url);
    for (const [name, value] of Object.entries(options.headers)) xhr.setRequestHeader(name, value);
    xhr.upload.onprogress = (event) => {
      alive();
      if (event.lengthComputable) options.onProgress?.({ loaded: event.loaded, total: event.total });
    };
    xhr.onprogress = alive;
    xhr.onload = () => finish(xhr.status >= 200 && xhr.status <= 299 ? null : new UploadRefusedError(TEXT.failed));
    xhr.onerror = () => finish(new UploadRefusedError(TEXT.interrupted));
    xhr.onabort = () => finish(new UploadRefusedError(outcome ?? TEXT.cancelled));
    options.signal?.addEventListener('abort', onAbort, { once: true });
    alive();
    xhr.send(body);
  });
}

function announce(file: File): UploadAnnouncement {
  return { filename: file.name, sizeBytes: file.size, contentType: file.type === '' ? null : file.type };
}

export class UploadService {
  constructor(private readonly m_api: UploadApi) {}

  async upload(request: CaseUploadRequest): Promise<StoredDocument> {
    const { caseId, file } = request;
    return this.run(
      request,
      () => this.m_api.requestUploadCredential(caseId, announce(file)),
      (documentId) => this.m_api.confirmDocument(caseId, documentId),
    );
  }

  async uploadOffice(request: OfficeUploadRequest): Promise<StoredDocument> {
    return this.run(
      request,
      () => this.m_api.requestOfficeUploadCredential(announce(request.file)),
      (documentId) => this.m_api.confirmOfficeDocument(documentId),
    );
  }

  private async run(
    request: OfficeUploadRequest,
    credential: () => Promise<UploadCredential>,
    confirm: (documentId: string) => Promise<StoredDocument>,
  ): Promise<StoredDocument> {
    throwIfAborted(request.signal);
    checkUploadFile(request.file, request.kind);
    const issued = await credential();
    checkUploadAddress(issued.uploadUrl);
    await putToStorage(issued.uploadUrl, request.file, {
      headers: issued.headers ?? {},
      onProgress: request.onProgress,
      signal: request.signal,
    });
    throwIfAborted(request.signal);
    return confirm(issued.documentId);
  }
}

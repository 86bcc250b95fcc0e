// Uploads through the page's XMLHttpRequest (jsdom) to the stand-in's storage.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn } from '../../tests/service/harness.mjs';
import type { StoredDocument, UploadCredential } from './api';
import { ApiClient } from './api/client';
import { checkUploadAddress, putToStorage, UPLOAD_POLICY, UploadRefusedError, UploadService, type UploadApi } from './upload';

const PILOT = '00000000-0000-4000-8000-000000000003';
const DEV = { authorizationHeaders: async () => ({ 'X-Dev-User-Id': 'dev-user' }) };

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

function file(name: string, size: number, type = ''): File {
  const made = new File([new Uint8Array(Math.min(size, 16))], name, { type });
  if (size > 16) Object.defineProperty(made, 'size', { value: size });
  return made;
}

// A client that records every call, for the checks made before anything reaches the network.
function recordingApi(uploadUrl = `${standIn.url}/storage/none`) {
  const calls: string[] = [];
  const credential: UploadCredential = { documentId: 'doc-1', uploadUrl, headers: {} };
  const api: UploadApi = {
    requestUploadCredential: async (caseId, announced) => {
      calls.push(`credential ${caseId} ${JSON.stringify(announced)}`);
      return credential;
    },
    requestOfficeUploadCredential: async (announced) => {
      calls.push(`office credential ${JSON.stringify(announced)}`);
      return credential;
    },
    confirmDocument: async () => {
      calls.push('confirm');
      return {} as StoredDocument;
    },
    confirmOfficeDocument: async () => {
      calls.push('office confirm');
      return {} as StoredDocument;
    },
  };
  return { api, calls };
}

async function refusal(promise: Promise<unknown>): Promise<string> {
  const error = await promise.then(() => null, (e: unknown) => e);
  expect(error).toBeInstanceOf(UploadRefusedError);
  expect((error as Error).name).toBe('UploadRefusedError');
  return (error as Error).message;
}

describe('file policy', () => {
  it.each<[string, number, string | null]>([
    ['Contrato.PDF', 10, null],
    ['peticao.docx', 10, null],
    ['foto.JPEG', 10, null],
    ['limite.pdf', UPLOAD_POLICY.maxSizeBytes, null],
    ['README', 10, 'O tipo "sem extensão" não é aceito. Anexe PDF, DOCX, TXT, PNG ou JPEG.'],
    ['arquivo.tar.gz', 10, 'O tipo ".gz" não é aceito. Anexe PDF, DOCX, TXT, PNG ou JPEG.'],
    ['ata.md', 10, 'O tipo ".md" não é aceito. Anexe PDF, DOCX, TXT, PNG ou JPEG.'],
    ['grande.pdf', UPLOAD_POLICY.maxSizeBytes + 1, 'O arquivo passa de 50 MB.'],
  ])('%s of %i bytes', async (name, size, refused) => {
    const { api, calls } = recordingApi('http://storage.svc.cluster.local/x');
    const upload = new UploadService(api).upload({ caseId: PILOT, file: file(name, size) });
    if (refused === null) {
      // Accepted files reach the credential (the address check then stops them here).
      await upload.catch(() => undefined);
      expect(calls).toHaveLength(1);
    } else {
      expect(await refusal(upload)).toBe(refused);
      expect(calls).toEqual([]);
    }
  });

  it('meeting minutes in Markdown are accepted when filed as minutes', async () => {
    const { api, calls } = recordingApi('http://storage.svc.cluster.local/x');
    await new UploadService(api).upload({ caseId: PILOT, file: file('ata.md', 10, 'text/markdown'), kind: 'minutes' }).catch(() => undefined);
    expect(calls).toEqual([`credential ${PILOT} {"filename":"ata.md","sizeBytes":10,"contentType":"text/markdown"}`]);
  });

  it('an empty media type is announced as null', async () => {
    const { api, calls } = recordingApi('http://storage.cluster.local/x');
    await new UploadService(api).uploadOffice({ file: file('notas.txt', 5) }).catch(() => undefined);
    expect(calls).toEqual(['office credential {"filename":"notas.txt","sizeBytes":5,"contentType":null}']);
  });
});

describe('upload address', () => {
  it.each<[string, string | null]>([
    ['http://minio.storage.svc.cluster.local:9000/b/k', 'internal'],
    ['https://s3.cluster.local/b/k', 'internal'],
    ['not a url', 'O endereço de envio do arquivo veio inválido.'],
    ['https://storage.example.com/b/k?X-Amz-Signature=1', null],
    ['http://storage.example.com/b/k', 'O endereço de envio do arquivo precisa usar https.'],
    ['ftp://storage.example.com/b/k', 'O endereço de envio do arquivo precisa usar https.'],
    ['http://127.0.0.1:9000/b/k', null],
    ['http://localhost:9000/b/k', null],
    ['http://[::1]:9000/b/k', null],
  ])('%s', (address, refused) => {
    if (refused === null) expect(() => checkUploadAddress(address)).not.toThrow();
    else if (refused === 'internal') expect(() => checkUploadAddress(address)).toThrow(/endereço interno do servidor/);
    else expect(() => checkUploadAddress(address)).toThrow(refused);
  });

  it.each([
    [
      'an internal host',
      'http://minio.storage.svc.cluster.local/x',
      'O armazenamento de documentos está configurado num endereço interno do servidor e não pode ser alcançado daqui. ' +
        'Avise o suporte: o endereço público do storage precisa ser configurado.',
    ],
    ['clear text off this machine', 'http://storage.example.com/x', 'O endereço de envio do arquivo precisa usar https.'],
  ])('a refused address (%s) sends the credential request but no PUT and no confirmation', async (_name, address, text) => {
    const { api, calls } = recordingApi(address);
    const message = await refusal(new UploadService(api).upload({ caseId: PILOT, file: file('a.pdf', 3) }));
    expect(message).toBe(text);
    expect(calls).toHaveLength(1);
  });
});

describe('against the stand-in', () => {
  const service = () => new UploadService(new ApiClient({ apiBaseUrl: standIn.url }, DEV));
  const paths = async () => (await standIn.requests()).map((r) => `${r.method} ${r.path}`);

  it('credential, PUT with the signed headers, confirmation', async () => {
    const progress: Array<{ loaded: number; total: number }> = [];
    const document = await service().upload({ caseId: PILOT, file: file('Contrato.pdf', 12, 'application/pdf'), onProgress: (p) => progress.push(p) });
    expect(document).toMatchObject({ filename: 'Contrato.pdf', contentType: 'application/pdf', indexStatus: 'registered' });
    const seen = await standIn.requests();
    expect(seen.map((r) => r.method)).toEqual(['POST', 'PUT', 'POST']);
    expect(seen[0]!.body).toEqual({ filename: 'Contrato.pdf', size_bytes: 12, content_type: 'application/pdf' });
    expect(seen[1]!.headers['content-type']).toBe('application/pdf');
    expect(seen[1]!.headers['x-dev-user-id']).toBeUndefined();
    expect(seen[2]!.path).toBe(`/cases/${PILOT}/documents/${document.id}/confirm`);
    expect(progress.at(-1)).toEqual({ loaded: 12, total: 12 });
  });

  it('an office upload uses the office operations', async () => {
    const document = await service().uploadOffice({ file: file('Politica.txt', 4, 'text/plain') });
    expect(document.indexStatus).toBe('indexed');
    expect(await paths()).toEqual(['POST /documents/upload-credential', 'PUT ' + (await standIn.requests())[1]!.path, `POST /documents/${document.id}/confirm`]);
  });

  it.each<[string, Parameters<typeof standIn.fault>[0], string]>([
    ['a 403 from the storage', { status: 403, code: 'denied', message: 'no' }, 'O envio do arquivo falhou. Tente novamente.'],
    ['a dropped connection', { drop: true }, 'O envio do arquivo foi interrompido. Tente novamente.'],
  ])('%s fails without a confirmation', async (_case, fault, text) => {
    await standIn.fault({ method: 'PUT', pathPrefix: '/storage/', ...fault });
    expect(await refusal(service().upload({ caseId: PILOT, file: file('a.pdf', 3, 'application/pdf') }))).toBe(text);
    expect((await paths()).filter((p) => p.endsWith('/confirm'))).toEqual([]);
  });

  it('aborting through the caller signal cancels the PUT', async () => {
    await standIn.fault({ method: 'PUT', pathPrefix: '/storage/', delayMs: 5000 });
    const controller = new AbortController();
    const upload = service().upload({ caseId: PILOT, file: file('a.pdf', 3, 'application/pdf'), signal: controller.signal });
    await vi.waitFor(async () => expect((await paths()).some((p) => p.startsWith('PUT '))).toBe(true), { interval: 10 });
    controller.abort();
    expect(await refusal(upload)).toBe('Envio cancelado.');
  });

  it('a signal aborted beforehand sends nothing', async () => {
    const controller = new AbortController();
    controller.abort();
    expect(await refusal(service().upload({ caseId: PILOT, file: file('a.pdf', 3), signal: controller.signal }))).toBe('Envio cancelado.');
    expect(await standIn.requests()).toEqual([]);
  });

  it('a storage that stops answering runs into the inactivity time-out', async () => {
    await standIn.fault({ method: 'PUT', pathPrefix: '/storage/', delayMs: 5000 });
    const credential = await new ApiClient({ apiBaseUrl: standIn.url }, DEV).requestOfficeUploadCredential({ filename: 'a.txt', sizeBytes: 1, contentType: 'text/plain' });
    const put = putToStorage(credential.uploadUrl, new Blob(['x']), { headers: credential.headers, inactivityTimeoutMs: 200 });
    expect(await refusal(put)).toBe('O envio do arquivo demorou demais e foi interrompido. Verifique a conexão e tente novamente.');
  });
});

describe('inactivity time-out', () => {
  // A scripted XMLHttpRequest: the test decides when bytes move and when the answer comes.
  class ScriptedXhr {
    static last: ScriptedXhr;
    upload: { onprogress: ((e: ProgressEvent) => void) | null } = { onprogress: null };
    onprogress: (() => void) | null = null;
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    onabort: (() => void) | null = null;
    status = 0;
    headers: Record<string, string> = {};
    constructor() {
      ScriptedXhr.last = this;
    }
    open() {}
    setRequestHeader(name: string, value: string) {
      this.headers[name] = value;
    }
    send() {}
    abort() {
      this.onabort?.();
    }
    sent(loaded: number) {
      this.upload.onprogress?.({ lengthComputable: true, loaded, total: 100 } as ProgressEvent);
    }
    answer(status: number) {
      this.status = status;
      this.onload?.();
    }
  }

  it('counts from the last progress, not from the start', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('XMLHttpRequest', ScriptedXhr);
    try {
      const progress: number[] = [];
      let settled: string | null = null;
      putToStorage('https://storage.example.com/k', new Blob(['x']), { headers: { 'x-amz-acl': 'private' }, onProgress: (p) => progress.push(p.loaded) })
        .then(() => (settled = 'done'), (e: Error) => (settled = e.message));
      expect(ScriptedXhr.last.headers).toEqual({ 'x-amz-acl': 'private' });
      await vi.advanceTimersByTimeAsync(100000);
      ScriptedXhr.last.sent(50);
      await vi.advanceTimersByTimeAsync(100000);
      ScriptedXhr.last.sent(100);
      await vi.advanceTimersByTimeAsync(119999);
      expect(settled).toBeNull();
      ScriptedXhr.last.answer(200);
      await vi.advanceTimersByTimeAsync(0);
      expect(settled).toBe('done');
      expect(progress).toEqual([50, 100]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('gives up 120 s after the last sign of life', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('XMLHttpRequest', ScriptedXhr);
    try {
      let settled: string | null = null;
      putToStorage('https://storage.example.com/k', new Blob(['x']), { headers: {} }).catch((e: Error) => (settled = e.message));
      ScriptedXhr.last.sent(10);
      await vi.advanceTimersByTimeAsync(119999);
      expect(settled).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
      expect(settled).toBe('O envio do arquivo demorou demais e foi interrompido. Verifique a conexão e tente novamente.');
    } finally {
      vi.useRealTimers();
    }
  });
});

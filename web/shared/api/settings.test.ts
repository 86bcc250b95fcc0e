// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn } from '../../../tests/service/harness.mjs';
import { BLOB_LIFETIME_MS } from '../save-file';
import { ApiError } from './error';
import { AWKWARD_ENCODED as ENC, AWKWARD_ID as ID, clientFor, expectWire, type WireCase } from './test-kit';

let standIn: Awaited<ReturnType<typeof spawnStandIn>>;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

const CNJ = '00008323520184013202';
const SETTINGS = { qa_model: null, top_k: 5, jurisdiction: '', timeout_ms: 30000 };
const OFFICE = {
  razao_social: 'Lima Advogados', cnpj: '12345678000199', website: null, contact_emails: ['a@example.com'], phone: null,
  endereco: null, cep: '01001000', instagram: null, linkedin: null, descricao: null, unidade: null,
};

const WIRE: WireCase[] = [
  { name: 'getSettings', call: (c) => c.getSettings(), method: 'GET', url: '/settings', body: null },
  { name: 'putSettings sends only the four keys, qa_model null', call: (c) => c.putSettings({ ...SETTINGS, updated_by: 'x' } as never), method: 'PUT', url: '/settings', body: SETTINGS },
  { name: 'getAgentDiagnostics', call: (c) => c.getAgentDiagnostics(), method: 'GET', url: '/settings/agent', body: null },
  { name: 'getAgentDiagnostics refreshing', call: (c) => c.getAgentDiagnostics(true), method: 'GET', url: '/settings/agent?refresh=1', body: null },
  { name: 'readProfile', call: (c) => c.readProfile(), method: 'GET', url: '/profile', body: null },
  { name: 'writeProfile', call: (c) => c.writeProfile({ full_name: 'Ana', completed: true }), method: 'PUT', url: '/profile', body: { full_name: 'Ana', completed: true } },
  { name: 'requestAvatarCredential', call: (c) => c.requestAvatarCredential({ contentType: 'image/png', sizeBytes: 9 }), method: 'POST', url: '/profile/avatar/credential', body: { content_type: 'image/png', size_bytes: 9 } },
  { name: 'confirmAvatar', call: (c) => c.confirmAvatar(), method: 'POST', url: '/profile/avatar/confirm', body: {} },
  { name: 'readOfficeProfile', call: (c) => c.readOfficeProfile(), method: 'GET', url: '/office-profile', body: null },
  { name: 'writeOfficeProfile', call: (c) => c.writeOfficeProfile(OFFICE), method: 'PUT', url: '/office-profile', body: OFFICE },
  { name: 'requestOfficeLogoCredential', call: (c) => c.requestOfficeLogoCredential({ contentType: 'image/jpeg', sizeBytes: 3 }), method: 'POST', url: '/office-profile/logo/credential', body: { content_type: 'image/jpeg', size_bytes: 3 } },
  { name: 'confirmOfficeLogo', call: (c) => c.confirmOfficeLogo(), method: 'POST', url: '/office-profile/logo/confirm', body: {} },
  { name: 'listCertificates', call: (c) => c.listCertificates(), method: 'GET', url: '/certificates', body: null },
  { name: 'listCertificates of a page', call: (c) => c.listCertificates(2), method: 'GET', url: '/certificates?page=2', body: null },
  { name: 'getCertificate', call: (c) => c.getCertificate(ID), method: 'GET', url: `/certificates/${ENC}`, body: null },
  { name: 'removeCertificate', call: (c) => c.removeCertificate(ID), method: 'DELETE', url: `/certificates/${ENC}`, body: null },
  {
    name: 'upsertAuthentications',
    call: (c) => c.upsertAuthentications(ID, { tribunal: 'TRF1', sistemas: ['PJe'], secret_2fa: 'JBSWY3DP' }),
    method: 'POST',
    url: `/certificates/${ENC}/authentications`,
    body: { tribunal: 'TRF1', sistemas: ['PJe'], secret_2fa: 'JBSWY3DP' },
  },
  { name: 'removeAuthentication', call: (c) => c.removeAuthentication(ID, ID), method: 'DELETE', url: `/certificates/${ENC}/authentications/${ENC}`, body: null },
  { name: 'listTribunais', call: (c) => c.listTribunais(), method: 'GET', url: '/certificates/catalogs/tribunais', body: null },
  { name: 'listSistemas with a blank court and no flags', call: (c) => c.listSistemas({ tribunal: '  ' }), method: 'GET', url: '/certificates/catalogs/sistemas', body: null },
  {
    name: 'listSistemas with every filter',
    call: (c) => c.listSistemas({ tribunal: ' TRF1 ', utiliza_2fa: false, utiliza_certificado_digital: true }),
    method: 'GET',
    url: '/certificates/catalogs/sistemas?tribunal=TRF1&utiliza_2fa=false&utiliza_certificado_digital=true',
    body: null,
  },
  { name: 'requestAutos', call: (c) => c.requestAutos(ID), method: 'POST', url: `/certificates/autos/${ENC}/solicitar`, body: {} },
  { name: 'getAutosStatus', call: (c) => c.getAutosStatus(ID), method: 'GET', url: `/certificates/autos/${ENC}/status`, body: null },
  { name: 'listAutosDocuments', call: (c) => c.listAutosDocuments(ID), method: 'GET', url: `/certificates/autos/${ENC}/documentos`, body: null },
];

describe('settings, profiles, certificates and case files on the wire', () => {
  it.each(WIRE.map((wire) => [wire.name, wire] as const))('%s', (_name, wire) => expectWire(standIn, wire));
});

describe('certificates and case files against the stand-in', () => {
  it('uploads a certificate as form data, then requests and lists case files with Portuguese keys', async () => {
    const client = clientFor(standIn.url);
    const certificate = await client.uploadCertificate(new Blob([new Uint8Array(100)]), 'senha');
    expect(Object.keys(certificate)).toEqual(['id', 'nome', 'cpf', 'expira_em', 'criado_em', 'atualizado_em', 'autenticacoes']);
    expect(await client.requestAutos(CNJ)).toEqual({ status: 'SUCESSO', mensagem: null });
    expect((await client.listAutosDocuments(CNJ)).items).toEqual([{ id: 'autos-doc-1', nome: 'Petição inicial.pdf' }]);
    await client.removeCertificate(certificate.id);
    await expect(client.getCertificate(certificate.id)).rejects.toMatchObject({ status: 404, code: 'certificate_not_found' });
  });

  it('a certificate over 2 MB is refused with 413', async () => {
    const failure = await clientFor(standIn.url).uploadCertificate(new Blob([new Uint8Array(2 * 1024 * 1024 + 1)]), 's').catch((e: unknown) => e);
    expect(failure).toMatchObject({ status: 413 });
  });
});

describe('downloadAutosDocument', () => {
  async function requested(): Promise<void> {
    const client = clientFor(standIn.url);
    await client.uploadCertificate(new Blob([new Uint8Array(10)]), 'senha');
    await client.requestAutos(CNJ);
  }

  // The platform's download: a link in the document, clicked once and removed; its address lives on
  // a while, since the web view may read it after the click returned.
  function fakeDocument() {
    const events: string[] = [];
    const link = {
      href: '',
      download: '',
      click: () => events.push(`click ${link.href} as ${link.download}`),
      remove: () => events.push('remove'),
    };
    const body = { appendChild: () => events.push('append') };
    vi.stubGlobal('document', { createElement: (tag: string) => (tag === 'a' ? link : null), body });
    return events;
  }

  it('saves the file under the given name through a temporary link, with only the sign-in headers', async () => {
    await requested();
    const events = fakeDocument();
    const saved: Blob[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      saved.push(blob as Blob);
      return 'blob:autos-1';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((address) => events.push(`revoke ${address}`));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      await clientFor(standIn.url).downloadAutosDocument(CNJ, 'autos-doc-1', 'peticao.pdf');
      expect(events).toEqual(['append', 'click blob:autos-1 as peticao.pdf', 'remove']);
      vi.advanceTimersByTime(BLOB_LIFETIME_MS - 1000);
      expect(events).toHaveLength(3);
      vi.advanceTimersByTime(1000);
    } finally {
      vi.useRealTimers();
    }
    expect(events).toEqual(['append', 'click blob:autos-1 as peticao.pdf', 'remove', 'revoke blob:autos-1']);
    expect(await saved[0]!.text()).toBe('%PDF-1.4 Petição inicial.pdf');
    const seen = await standIn.requests();
    const download = seen[seen.length - 1]!;
    expect(download.path).toBe(`/certificates/autos/${CNJ}/documentos/autos-doc-1`);
    expect(download.headers['x-app-version']).toBeUndefined();
    expect(download.headers['x-dev-user-id']).toBe('dev-user');
  });

  it('gives up on a body that does not finish within 60 s', async () => {
    await requested();
    fakeDocument();
    await standIn.fault({ path: `/certificates/autos/${CNJ}/documentos/autos-doc-1`, status: 200, stallBody: true });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const download = clientFor(standIn.url).downloadAutosDocument(CNJ, 'autos-doc-1', 'x.pdf').catch((e: unknown) => e);
      await vi.waitFor(async () => expect((await standIn.requests()).at(-1)?.path).toContain('autos-doc-1'), { interval: 5 });
      await vi.advanceTimersByTimeAsync(60000);
      expect(await download).toMatchObject({ status: 504, code: 'drain_timeout', message: 'O download do documento demorou demais e foi interrompido.' });
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['a server error', 500, { status: 500, code: 'http_500', message: 'HTTP 500', isUnauthenticated: false }],
    ['an expired sign-in', 401, { status: 401, code: 'http_401', message: 'HTTP 401', isUnauthenticated: true }],
  ])('%s whose error body stalls fails with its status within the 60 s body limit', async (_case, status, expected) => {
    await requested();
    await standIn.fault({ path: `/certificates/autos/${CNJ}/documentos/autos-doc-1`, status, stallBody: true });
    // Real timers, kept before faking them: one tells when the answer's head has arrived, one
    // bounds how long the test waits for a download that never ends.
    const realFetch = globalThis.fetch;
    const realSetTimeout = globalThis.setTimeout;
    let heads = 0;
    const fetchSpy = vi.spyOn(globalThis, 'fetch').mockImplementation(async (...args) => {
      const response = await realFetch(...args);
      heads += 1;
      return response;
    });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const download = clientFor(standIn.url).downloadAutosDocument(CNJ, 'autos-doc-1', 'x.pdf').catch((e: unknown) => e);
      await vi.waitFor(() => expect(heads).toBe(1), { interval: 5 });
      await vi.advanceTimersByTimeAsync(60000);
      const stillRunning = new Promise((resolve) => realSetTimeout(() => resolve('still running'), 10_000));
      const failure = await Promise.race([download, stillRunning]);
      expect(failure).toBeInstanceOf(ApiError);
      expect(failure).toMatchObject(expected);
    } finally {
      vi.useRealTimers();
      fetchSpy.mockRestore();
    }
  });

  it.each<[string, Parameters<typeof standIn.fault>[0], object]>([
    ['no answer', { drop: true }, { status: 0, code: 'network_error', message: 'Falha de rede ao baixar o documento.' }],
    ['an error body', { status: 422, code: 'invalid_cnj', message: 'bad' }, { status: 422, code: 'invalid_cnj', message: 'bad' }],
  ])('%s fails as ApiError', async (_case, fault, expected) => {
    await standIn.fault({ path: `/certificates/autos/${ENC}/documentos/${ENC}`, ...fault });
    const failure = await clientFor(standIn.url).downloadAutosDocument(ID, ID, 'x.pdf').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject(expected);
  });
});

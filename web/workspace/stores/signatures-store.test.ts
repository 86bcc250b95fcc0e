// The signature store on the service stand-in: what travels in a request, placed fields kept per
// document, and the document bytes of the field editor.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../tests/service/harness.mjs';
import { until } from '../../shared/test-until';
import { officeServicesOn } from '../test-support/office-rig';
import { createSignaturesStore, TEXTS, type KeyedField } from './signatures-store';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(() => standIn.stop());
beforeEach(() => standIn.reset());

const field = (key: string, type: 'SIGNATURE' | 'DATE', page = 1): KeyedField =>
  ({ key, type, page, positionX: 35, positionY: 40, width: type === 'SIGNATURE' ? 30 : 20, height: type === 'SIGNATURE' ? 5 : 3 });

async function storeWithDocuments() {
  const a = await standIn.addOfficeDocument({ filename: 'contrato.pdf', fixture: 'one-page' });
  const b = await standIn.addOfficeDocument({ filename: 'aditivo.PDF', fixture: 'rotated' });
  await standIn.addOfficeDocument({ filename: 'pendente.pdf', fixture: 'one-page', indexStatus: 'pending_upload' });
  const store = createSignaturesStore(officeServicesOn(standIn.url));
  store.getState().open();
  await store.getState().openForm({ profile: null, sessionEmail: 'eu@example.com' });
  return { store, a: a.id as string, b: b.id as string };
}

const sentBodies = async () =>
  ((await standIn.requests()) as Array<{ method: string; path: string; bodyText: string }>)
    .filter((request) => request.method === 'POST' && request.path.endsWith('/signature-request'))
    .map((request) => JSON.parse(request.bodyText));
const contentReads = async (id: string) =>
  ((await standIn.requests()) as Array<{ path: string }>).filter((request) => request.path === `/documents/${id}/content`).length;

describe('signature requests', () => {
  it('offers the office documents except those still uploading, and the sender from the session', async () => {
    const { store } = await storeWithDocuments();
    expect(store.getState().officeDocuments.map((document) => document.filename)).toEqual(['contrato.pdf', 'aditivo.PDF']);
    expect(store.getState().senderEmail).toBe('eu@example.com');
    expect(store.getState().contacts).toEqual([{ name: 'Ana Lima', email: 'ana@example.com' }]);
  });

  it('sends fields only with the document they were placed on, without their keys, and keeps them for it', async () => {
    const { store, a, b } = await storeWithDocuments();
    const s = () => store.getState();
    s().setRow(0, { name: ' Maria ', email: ' maria@example.com ' });
    s().addRow();
    s().setRow(1, { name: 'João', email: '' });
    s().chooseOfficeDocument(a);
    s().commitEditor([
      { id: 'r0', fields: [field('s1', 'SIGNATURE'), field('d1', 'DATE')] },
      { id: 'r1', fields: [] },
      { id: 'sender', fields: [field('s2', 'SIGNATURE')] },
    ]);
    expect(s().senderSigns).toBe(true);
    s().setSender({ name: 'Dra. Ana' });
    s().setMessage('   ');
    // On the other document nothing was placed, and nothing is sent.
    s().chooseOfficeDocument(b);
    expect(s().editorSigners().map((signer) => [signer.id, signer.label, signer.fields.length])).toEqual([
      ['r0', 'Maria', 0], ['r1', 'João', 0], ['sender', 'Dra. Ana', 0],
    ]);
    await s().send();
    s().chooseOfficeDocument(a);
    expect(s().editorSigners().map((signer) => signer.fields.length)).toEqual([2, 0, 1]);
    s().setMessage(' Assine, por favor. ');
    s().setSigningOrder('sequential');
    await s().send();
    const placed = (key: string, type: 'SIGNATURE' | 'DATE') => {
      const { key: _key, ...rest } = field(key, type);
      return rest;
    };
    expect(await sentBodies()).toEqual([
      { signing_order: 'parallel', recipients: [{ name: 'Maria', email: 'maria@example.com' }, { name: 'Dra. Ana', email: 'eu@example.com' }] },
      {
        signing_order: 'sequential',
        message: 'Assine, por favor.',
        recipients: [
          { name: 'Maria', email: 'maria@example.com', fields: [placed('s1', 'SIGNATURE'), placed('d1', 'DATE')] },
          { name: 'Dra. Ana', email: 'eu@example.com', fields: [placed('s2', 'SIGNATURE')] },
        ],
      },
    ]);
    expect(s().formError).toBeNull();
    expect(s().success).toBe('Pedido enviado — 2 destinatários receberam o e-mail com o link.');
  });

  it.each([
    ['no document', () => undefined, 'Solte um documento ou escolha um dos arquivos do escritório para assinar.'],
    ['no complete row', (s: any, a: string) => { s.chooseOfficeDocument(a); s.setRow(0, { name: 'Só nome' }); }, 'Nomeie ao menos um destinatário — nome e e-mail.'],
    ['sender ticked without an e-mail', (s: any, a: string) => {
      s.chooseOfficeDocument(a); s.setRow(0, { name: 'Maria', email: 'm@example.com' }); s.setSenderSigns(true); s.setSender({ name: 'Ana', email: ' ' });
    }, 'O remetente também assina: informe o nome e o e-mail dele — ou desmarque a opção.'],
  ])('refuses to send with %s', async (_case, prepare, text) => {
    const { store, a } = await storeWithDocuments();
    prepare(store.getState(), a);
    await store.getState().send();
    expect(store.getState().formError).toBe(text);
    expect(await sentBodies()).toEqual([]);
  });

  it('a refusal of the service keeps the form and shows its message', async () => {
    const { store, a } = await storeWithDocuments();
    await standIn.fault({ path: `/documents/${a}/signature-request`, status: 422, code: 'invalid_email', message: 'e-mail recusado pelo provedor', times: 1 });
    store.getState().chooseOfficeDocument(a);
    store.getState().setRow(0, { name: 'Maria', email: 'maria@example.com' });
    await store.getState().send();
    expect(store.getState()).toMatchObject({ formOpen: true, formError: 'e-mail recusado pelo provedor', sending: false, success: null });
    expect(store.getState().rows[0]).toMatchObject({ name: 'Maria', email: 'maria@example.com' });
  });

  it('adds a contact once, filling a blank row first', async () => {
    const { store } = await storeWithDocuments();
    const s = () => store.getState();
    s().addContact({ name: 'Ana Lima', email: 'ana@example.com' });
    s().addContact({ name: 'Ana', email: ' ANA@example.com' });
    s().addContact({ name: 'Bia', email: 'bia@example.com' });
    expect(s().rows.map((row) => [row.name, row.email])).toEqual([['Ana Lima', 'ana@example.com'], ['Bia', 'bia@example.com']]);
  });
});

describe('document bytes of the field editor', () => {
  it('downloads once per chosen document, and a failed download is tried again', async () => {
    const { store, a, b } = await storeWithDocuments();
    await standIn.fault({ path: `/documents/${b}/content`, status: 503, code: 'storage_unavailable', message: 'fora', times: 1 });
    store.getState().chooseOfficeDocument(a);
    const first = await store.getState().loadBytes();
    const second = await store.getState().loadBytes();
    expect(second).toBe(first);
    expect(new TextDecoder().decode(first.slice(0, 5))).toBe('%PDF-');
    expect(await contentReads(a)).toBe(1);

    store.getState().chooseOfficeDocument(b);
    await expect(store.getState().loadBytes()).rejects.toThrow();
    expect((await store.getState().loadBytes()).length).toBeGreaterThan(0);
    expect(await contentReads(b)).toBe(2);
  });

  it('a file dropped here is its own bytes, with no download', async () => {
    const { store } = await storeWithDocuments();
    const file = new File(['%PDF-1.4 local'], 'novo.pdf', { type: 'application/pdf' });
    await store.getState().chooseFile(file);
    expect(store.getState().chosen).toMatchObject({ filename: 'novo.pdf', isPdf: true });
    expect(store.getState().officeDocuments[0]!.filename).toBe('novo.pdf');
    expect(new TextDecoder().decode(await store.getState().loadBytes())).toBe('%PDF-1.4 local');
    expect(((await standIn.requests()) as Array<{ path: string }>).some((request) => request.path.endsWith('/content'))).toBe(false);
  });

  it.each([
    ['a Markdown file passes here and is refused by the upload', 'notas.md', /^O tipo "\.md" não é aceito/],
    ['an image is not for signing', 'foto.png', /^Para assinar, solte um PDF, DOCX, TXT ou Markdown/],
    ['a name without an extension', 'LEIAME', /^Para assinar, solte um PDF/],
  ])('%s', async (_case, name, text) => {
    const { store } = await storeWithDocuments();
    await store.getState().chooseFile(new File(['x'], name));
    expect(store.getState().formError).toMatch(text);
    expect(store.getState().chosen).toBeNull();
  });
});

describe('polling follows the last list read', () => {
  const PENDING = {
    id: 'sig-a', filename: 'a.pdf', caseName: null, status: 'pending', statusDetail: null, createdAt: '2024-03-02T12:00:00Z', completedAt: null,
    recipients: [{ name: 'P1', email: 'p1@example.com', status: 'pending' }],
  };
  const listReads = async () => ((await standIn.requests()) as Array<{ path: string }>).filter((request) => request.path === '/signature-requests').length;

  // Two failures in a row: whichever read meets them (a poll already on its way, the read by hand,
  // the polls after it), the list read last still has its pending request.
  it.each([
    ['two failed polls', false],
    ['a failed read by hand', true],
  ])('after %s the polling goes on while the last list has a pending request', async (_case, byHand) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await standIn.patchState({ signatureRequests: [PENDING] });
    const store = createSignaturesStore(officeServicesOn(standIn.url), { pollMs: 40 });
    const errors: Array<string | null> = [];
    store.subscribe((state, before) => {
      if (state.requestsError !== before.requestsError) errors.push(state.requestsError);
    });
    store.getState().open();
    try {
      await until(() => store.getState().requests !== null, 'the first list');
      await standIn.fault({ path: '/signature-requests', status: 503, code: 'down', message: 'fora', times: 2 });
      if (byHand) await store.getState().readRequests();
      const before = await listReads();
      await until(async () => (await listReads()) >= before + 3 && store.getState().requestsError === null, 'polls after the failures');
      expect(errors).toEqual([TEXTS.listFailed, null]);
      expect(store.getState().requests?.map((request) => request.status)).toEqual(['pending']);
    } finally {
      store.getState().close();
    }
  });
});

describe('an upload applies only to the form and the choice it was made for', () => {
  const SLOW_UPLOAD = { method: 'POST', path: '/documents/upload-credential', delayMs: 600, times: 1 };
  const pdf = (name: string) => new File([`%PDF-1.4 ${name}`], name, { type: 'application/pdf' });
  const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

  it('an office document chosen while a file uploads stays chosen; the file is listed', async () => {
    const { store, a } = await storeWithDocuments();
    await standIn.fault(SLOW_UPLOAD);
    const uploading = store.getState().chooseFile(pdf('lento.pdf'));
    store.getState().chooseOfficeDocument(a);
    await uploading;
    expect(store.getState().chosen).toMatchObject({ id: a, filename: 'contrato.pdf', sourceFile: null });
    expect(store.getState().officeDocuments[0]!.filename).toBe('lento.pdf');
    expect(text((await store.getState().loadBytes()).slice(0, 5))).toBe('%PDF-');
    expect(await contentReads(a)).toBe(1);
    expect(store.getState().uploads).toEqual([]);
  });

  it('"trocar" while a file uploads leaves no document chosen', async () => {
    const { store } = await storeWithDocuments();
    await standIn.fault(SLOW_UPLOAD);
    const uploading = store.getState().chooseFile(pdf('lento.pdf'));
    store.getState().clearDocument();
    await uploading;
    expect(store.getState().chosen).toBeNull();
  });

  it('an upload of a form opened again does not reach the new form', async () => {
    const { store } = await storeWithDocuments();
    await standIn.fault(SLOW_UPLOAD);
    const uploading = store.getState().chooseFile(pdf('lento.pdf'));
    await store.getState().openForm({ profile: null, sessionEmail: 'eu@example.com' });
    await uploading;
    expect(store.getState()).toMatchObject({ chosen: null, formError: null });
    expect(store.getState().uploads).toEqual([]);
  });

  it('of two uploads the later choice wins, and sending waits for both', async () => {
    const { store } = await storeWithDocuments();
    await standIn.fault(SLOW_UPLOAD);
    store.getState().setRow(0, { name: 'Maria', email: 'maria@example.com' });
    const first = store.getState().chooseFile(pdf('primeiro.pdf'));
    await store.getState().chooseFile(pdf('segundo.pdf'));
    expect(store.getState().chosen?.filename).toBe('segundo.pdf');
    await store.getState().send();
    expect(await sentBodies()).toEqual([]);
    expect(store.getState().uploads.map((item) => item.name)).toEqual(['primeiro.pdf']);
    await first;
    expect(store.getState().chosen?.filename).toBe('segundo.pdf');
    expect(text(await store.getState().loadBytes())).toBe('%PDF-1.4 segundo.pdf');
    await store.getState().send();
    expect(await sentBodies()).toHaveLength(1);
  });
});

// The stand-in refuses what the service would: without that, the checks of the bodies above
// would pass for a client that sends empty keys or keys the service does not know.
describe('the service stand-in checks a request body exactly', () => {
  const FIELD = { type: 'DATE', page: 1, positionX: 40, positionY: 40, width: 20, height: 3 };
  it.each<[string, unknown, number]>([
    ['a well-formed body', { signing_order: 'parallel', message: 'Oi', recipients: [{ name: 'A', email: 'a@x.com', fields: [FIELD] }] }, 200],
    ['keys out of order', { recipients: [{ name: 'A', email: 'a@x.com' }], signing_order: 'parallel' }, 422],
    ['an empty message', { signing_order: 'parallel', message: '', recipients: [{ name: 'A', email: 'a@x.com' }] }, 422],
    ['an empty field list', { signing_order: 'parallel', recipients: [{ name: 'A', email: 'a@x.com', fields: [] }] }, 422],
    ['a field with the editor key', { signing_order: 'parallel', recipients: [{ name: 'A', email: 'a@x.com', fields: [{ key: 'k', ...FIELD }] }] }, 422],
    ['an untrimmed name', { signing_order: 'parallel', recipients: [{ name: ' A', email: 'a@x.com' }] }, 422],
    ['a field past the right edge', { signing_order: 'parallel', recipients: [{ name: 'A', email: 'a@x.com', fields: [{ ...FIELD, positionX: 90 }] }] }, 422],
  ])('%s', async (_case, body, status) => {
    const document = await standIn.addOfficeDocument({ filename: 'a.pdf', fixture: 'one-page' });
    const response = await fetch(`${standIn.url}/documents/${document.id}/signature-request`, {
      method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Dev-User-Id': 'dev-user' }, body: JSON.stringify(body),
    });
    expect(response.status).toBe(status);
  });
});

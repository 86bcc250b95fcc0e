// The office-memory view on the service stand-in: lists, indexing polls, uploads and actions.
const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { officeServicesOn, renderOfficeView, type TestOfficeServices } from '../../test-support/office-rig';
import { MemoryView } from './MemoryView';

let standIn: StandIn;
beforeAll(async () => {
  standIn = await spawnStandIn();
});
afterAll(async () => {
  process.env.TZ = previousZone;
  await standIn.stop();
});
beforeEach(() => standIn.reset());
afterEach(cleanup);

const WAIT = { timeout: 10_000 };
const memory = (id: string, content: string, kind: string, origin?: string) =>
  ({ id, content, kind, metadata: origin === undefined ? {} : { origin }, createdAt: '2024-03-02T12:00:00.000Z' });

function mount(): TestOfficeServices {
  const office = officeServicesOn(standIn.url);
  renderOfficeView(<MemoryView />, office);
  return office;
}

const documentRow = (name: string) => within(screen.getByRole('list', { name: 'Documentos da memória' })).getByText(name).closest('li') as HTMLElement;
const reads = async () => ((await standIn.requests()) as Array<{ path: string }>).filter((request) => request.path === '/documents').length;

describe('MemoryView lists', () => {
  it('shows the memories with their labels and the documents with their states', async () => {
    await standIn.patchState({ memories: [memory('m1', 'Juiz aceita acordo.', 'decision', 'datajud'), memory('m2', 'Cliente viaja.', 'lembrete')] });
    await standIn.addOfficeDocument({ filename: 'tese.pdf', fixture: 'one-page', acquiredAt: '2024-03-04T12:00:00Z' });
    await standIn.addOfficeDocument({ filename: 'scan.png', contentBase64: 'aGVsbG8=', indexStatus: 'index_failed', failureCode: 'quebrou' });
    mount();
    const memories = await screen.findByRole('list', { name: 'Memórias salvas' }, WAIT);
    expect(screen.getByRole('heading', { name: 'Memórias salvas (2)' })).toBeTruthy();
    expect(within(memories).getAllByRole('listitem').map((item) => item.lastElementChild?.textContent)).toEqual([
      'Decisão origem DataJud · salvo em 02/03/2024',
      'lembrete origem Conversa · salvo em 02/03/2024',
    ]);
    await screen.findByRole('list', { name: 'Documentos da memória' }, WAIT);
    expect(documentRow('tese.pdf').textContent).toMatch(/^tese\.pdf[1-9]\d* B · adicionado em 04\/03\/2024 · Indexado em \d\d\/\d\d\/\d{4}$/);
    expect(within(documentRow('scan.png')).getByText('Falhou: algo falhou do nosso lado — tente reindexar')).toBeTruthy();
    expect(within(documentRow('tese.pdf')).queryByRole('button', { name: 'Reindexar' })).toBeNull();
  });

  it('a failed read keeps its error beside "Tentar de novo", which reads again', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await standIn.fault({ path: '/memories', status: 503, code: 'down', message: 'fora', times: 1 });
    mount();
    expect((await screen.findByRole('alert', undefined, WAIT)).textContent).toBe('Não foi possível carregar as memórias salvas. Verifique a API e a rede.');
    expect(screen.getByRole('heading', { name: 'A memória do escritório está vazia' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Tentar de novo' }));
    await screen.findByRole('heading', { name: 'Memórias salvas (1)' }, WAIT);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(log).toHaveBeenCalled();
  });

  it('an expired session ends the session and shows nothing', async () => {
    await standIn.fault({ path: '/documents', status: 401, code: 'unauthenticated', message: 'expirada' });
    const office = mount();
    await vi.waitFor(() => expect(office.expire).toHaveBeenCalledTimes(1), WAIT);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(await reads()).toBe(1);
    expect(((await standIn.requests()) as Array<{ path: string }>).some((request) => request.path === '/memories')).toBe(false);
  });
});

describe('MemoryView actions', () => {
  it('reindexes a failed document and polls every 3 s while it is indexed, then stops', async () => {
    const failed = await standIn.addOfficeDocument({ filename: 'scan.png', contentBase64: 'aGVsbG8=', indexStatus: 'index_failed', failureCode: 'parse_failed' });
    mount();
    await screen.findByText('Falhou: não foi possível extrair o conteúdo do arquivo', undefined, WAIT);
    fireEvent.click(screen.getByRole('button', { name: 'Reindexar' }));
    await within(await screen.findByRole('list', { name: 'Documentos da memória' })).findByText('Indexando…', undefined, WAIT);
    const afterReindex = await reads();
    await vi.waitFor(async () => expect(await reads()).toBe(afterReindex + 1), { timeout: 6000, interval: 100 });
    await standIn.finishOfficeIndexing(failed.id, { outcome: 'indexed' });
    await screen.findByText(/^Indexado em /, undefined, { timeout: 6000 });
    const settled = await reads();
    await act(() => new Promise((resolve) => setTimeout(resolve, 3500)));
    expect(await reads()).toBe(settled);
  });

  it('uploads a chosen file and lists it; a refused type names the reason', async () => {
    mount();
    await screen.findByRole('heading', { name: 'A memória do escritório está vazia' }, WAIT);
    const chooser = screen.getByLabelText('Escolher documento para a memória') as HTMLInputElement;
    fireEvent.change(chooser, { target: { files: [new File(['texto'], 'nota.exe')] } });
    expect((await screen.findByRole('alert', undefined, WAIT)).textContent).toMatch(/\S/);
    const refusal = screen.getByRole('alert').textContent;
    expect(refusal).not.toBe('Não foi possível enviar o arquivo. Tente novamente.');
    fireEvent.change(chooser, { target: { files: [new File(['texto'], 'nota.txt', { type: 'text/plain' })] } });
    expect(screen.getByRole('button', { name: /^Enviando nota\.txt…$/ })).toBeTruthy();
    await within(await screen.findByRole('list', { name: 'Documentos da memória' }, WAIT)).findByText('nota.txt');
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: /Adicionar documento/ })).toBeTruthy();
  });

  it('while one document is busy, the others keep their actions', async () => {
    const failed = await standIn.addOfficeDocument({ filename: 'scan.png', contentBase64: 'aGVsbG8=', indexStatus: 'index_failed', failureCode: 'parse_failed' });
    await standIn.addOfficeDocument({ filename: 'tese.pdf', fixture: 'one-page' });
    await standIn.fault({ method: 'POST', path: `/documents/${failed.id}/reindex`, delayMs: 1500, times: 1 });
    const office = mount();
    fireEvent.click(await screen.findByRole('button', { name: 'Reindexar' }, WAIT));
    expect(screen.getByRole('button', { name: 'Reindexar' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Abrir scan.png' })).toHaveProperty('disabled', true);
    const other = screen.getByRole('button', { name: 'Abrir tese.pdf' });
    expect(other).toHaveProperty('disabled', false);
    fireEvent.click(other);
    await vi.waitFor(() => expect(office.openAddress).toHaveBeenCalledTimes(1), WAIT);
    await within(screen.getByRole('list', { name: 'Documentos da memória' })).findByText('Indexando…', undefined, WAIT);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('opens the original through a download address', async () => {
    await standIn.addOfficeDocument({ filename: 'tese.pdf', fixture: 'one-page' });
    const office = mount();
    fireEvent.click(await screen.findByRole('button', { name: 'Abrir tese.pdf' }, WAIT));
    await vi.waitFor(() => expect(office.openAddress).toHaveBeenCalledTimes(1), WAIT);
    expect(office.openAddress.mock.calls[0]![0]).toMatch(new RegExp(`^${standIn.url}/storage/`));
  });
});

// The signatures view on the service stand-in: the requests and their polling, and the form.
const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { spawnStandIn, type StandIn } from '../../../../tests/service/harness.mjs';
import { officeServicesOn, renderOfficeView } from '../../test-support/office-rig';
import { SignaturesView } from './SignaturesView';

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
const pending = (id: string, ...states: string[]) => ({
  id, filename: `${id}.pdf`, caseName: null, status: 'pending', statusDetail: null, createdAt: '2024-03-02T12:00:00Z', completedAt: null,
  recipients: states.map((status, index) => ({ name: `P${index + 1}`, email: `p${index + 1}@example.com`, status })),
});
const listReads = async () => ((await standIn.requests()) as Array<{ path: string }>).filter((request) => request.path === '/signature-requests').length;
const row = (name: string) => within(screen.getByRole('list', { name: 'Pedidos enviados' })).getByText(name).closest('li') as HTMLElement;

function mount() {
  renderOfficeView(<SignaturesView />, officeServicesOn(standIn.url), { auth: { session: { kind: 'dev', subject: 'dev-user', email: 'eu@example.com' } } });
}

describe('SignaturesView requests', () => {
  it('polls while a request is pending and stops once it is signed', async () => {
    await standIn.patchState({ signatureRequests: [pending('sig-a', 'signed', 'pending', 'pending')] });
    mount();
    await screen.findByRole('list', { name: 'Pedidos enviados' }, WAIT);
    expect(within(row('sig-a.pdf')).getByText('1/3')).toBeTruthy();
    expect(within(row('sig-a.pdf')).getByText('Aguardando assinatura — 1 de 3 já assinaram')).toBeTruthy();
    await standIn.signatureHook('sig-a', 'complete');
    await within(row('sig-a.pdf')).findByText(/^Assinado em \d\d\/\d\d\/\d{4}$/, undefined, { timeout: 6000 });
    const settled = await listReads();
    await act(() => new Promise((resolve) => setTimeout(resolve, 3500)));
    expect(await listReads()).toBe(settled);
  });

  it('shows the empty list, and a failed read with "Tentar de novo"', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await standIn.fault({ path: '/signature-requests', status: 500, code: 'internal', message: 'x', times: 1 });
    mount();
    expect((await screen.findByRole('alert', undefined, WAIT)).textContent).toBe('Não foi possível carregar os pedidos de assinatura. Verifique a API e a rede.');
    fireEvent.click(screen.getByRole('button', { name: 'Tentar de novo' }));
    await screen.findByRole('heading', { name: 'Nenhum pedido de assinatura ainda' }, WAIT);
  });
});

describe('SignaturesView form', () => {
  it('asks a contact to sign an office document and follows a failed delivery', async () => {
    const document = await standIn.addOfficeDocument({ filename: 'contrato.pdf', fixture: 'one-page' });
    mount();
    await screen.findByRole('heading', { name: 'Nenhum pedido de assinatura ainda' }, WAIT);
    fireEvent.click(screen.getByRole('button', { name: /Pedir assinatura/ }));
    const form = screen.getByRole('region', { name: 'Novo pedido de assinatura' });
    const send = within(form).getByRole('button', { name: 'Enviar para assinatura' }) as HTMLButtonElement;
    await within(form).findByRole('option', { name: 'contrato.pdf' }, WAIT);
    fireEvent.change(within(form).getByRole('combobox', { name: 'Documento do escritório' }), { target: { value: document.id } });
    expect(within(form).getByText('assinatura e data pelo editor de campos')).toBeTruthy();
    expect(within(form).getByRole('button', { name: 'Posicionar campos no documento' })).toBeTruthy();
    expect(send.disabled).toBe(true);
    fireEvent.click(within(form).getByRole('button', { name: 'Adicionar destinatário Ana Lima' }));
    expect((within(form).getByRole('textbox', { name: 'E-mail do signatário 1' }) as HTMLInputElement).value).toBe('ana@example.com');
    fireEvent.click(within(form).getByRole('checkbox', { name: 'O remetente também assina' }));
    expect((within(form).getByPlaceholderText('advogado@exemplo.com.br') as HTMLInputElement).value).toBe('eu@example.com');
    fireEvent.click(within(form).getByRole('checkbox', { name: 'O remetente também assina' }));
    expect(send.disabled).toBe(false);
    fireEvent.click(send);
    expect((await screen.findByRole('status', undefined, WAIT)).textContent).toBe('Pedido enviado — o destinatário recebeu o e-mail com o link.');
    expect(screen.queryByRole('region', { name: 'Novo pedido de assinatura' })).toBeNull();
    await screen.findByRole('list', { name: 'Pedidos enviados' }, WAIT);
    expect(row('contrato.pdf').textContent).toContain('Ana Lima <ana@example.com>');

    const [request] = (await (await fetch(`${standIn.url}/signature-requests`, { headers: { 'X-Dev-User-Id': 'u' } })).json()).requests;
    await standIn.signatureHook(request.id, 'fail', { detail: '' });
    await within(row('contrato.pdf')).findByText('Falhou o envio: o envio falhou', undefined, { timeout: 6000 });
  });

  it('keeps "Enviar para assinatura" disabled while any upload of the form runs, and the later choice wins', async () => {
    await standIn.fault({ method: 'POST', path: '/documents/upload-credential', delayMs: 800, times: 1 });
    mount();
    fireEvent.click(await screen.findByRole('button', { name: /Pedir assinatura/ }, WAIT));
    const form = screen.getByRole('region', { name: 'Novo pedido de assinatura' });
    const area = within(form).getByRole('group', { name: 'Documento a assinar' });
    const send = within(form).getByRole('button', { name: 'Enviar para assinatura' }) as HTMLButtonElement;
    fireEvent.change(within(form).getByRole('textbox', { name: 'Nome do signatário 1' }), { target: { value: 'Maria' } });
    fireEvent.change(within(form).getByRole('textbox', { name: 'E-mail do signatário 1' }), { target: { value: 'maria@example.com' } });
    const chooser = within(form).getByLabelText('Escolher arquivo para assinar');
    fireEvent.change(chooser, { target: { files: [new File(['%PDF-1.4 a'], 'lento.pdf', { type: 'application/pdf' })] } });
    fireEvent.change(chooser, { target: { files: [new File(['%PDF-1.4 b'], 'rapido.pdf', { type: 'application/pdf' })] } });
    await within(area).findByText('rapido.pdf', undefined, WAIT);
    expect(within(area).getByText('Enviando lento.pdf…')).toBeTruthy();
    expect(send.disabled).toBe(true);
    await vi.waitFor(() => expect(within(area).queryByText('Enviando lento.pdf…')).toBeNull(), WAIT);
    expect(within(area).getByText('rapido.pdf')).toBeTruthy();
    expect(within(area).queryByText('lento.pdf')).toBeNull();
    expect(send.disabled).toBe(false);
  });

  it('takes only the first of two dropped files', async () => {
    mount();
    fireEvent.click(await screen.findByRole('button', { name: /Pedir assinatura/ }, WAIT));
    const area = screen.getByRole('group', { name: 'Documento a assinar' });
    const files = [new File(['%PDF-1.4 a'], 'primeiro.pdf', { type: 'application/pdf' }), new File(['%PDF-1.4 b'], 'segundo.pdf', { type: 'application/pdf' })];
    fireEvent.drop(area, { dataTransfer: { files, types: ['Files'] } });
    await within(area).findByText('primeiro.pdf', undefined, WAIT);
    const announced = ((await standIn.requests()) as Array<{ path: string; body: { filename?: string } }>)
      .filter((request) => request.path === '/documents/upload-credential')
      .map((request) => request.body.filename);
    expect(announced).toEqual(['primeiro.pdf']);
  });
});

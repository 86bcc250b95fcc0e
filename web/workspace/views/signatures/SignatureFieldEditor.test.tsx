// The field editor's dialog with a document of drawn pages handed in, so its states and the
// keyboard road run here; drags and the real renderer run in Chromium (editor.page.test.ts).
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PlacedField } from './field-geometry';
import type { PdfPages } from './pdf-pages';
import { SignatureFieldEditor, type Signer } from './SignatureFieldEditor';

afterEach(cleanup);

function pages(numPages: number): PdfPages & { renderPage: ReturnType<typeof vi.fn> } {
  return { numPages, renderPage: vi.fn(async (pageNumber: number) => ({ pageNumber, dataUrl: `data:image/png;base64,${pageNumber}`, width: 720, height: 1000 })) };
}

const placed: PlacedField = { key: 'date-1-abcdef', type: 'DATE', page: 2, positionX: 10, positionY: 20, width: 20, height: 3 };
const SIGNERS: Signer[] = [
  { id: 'r0', kind: 'recipient', label: 'Maria', fields: [] },
  { id: 'r1', kind: 'recipient', label: 'Signatário 2', fields: [placed] },
  { id: 'sender', kind: 'sender', label: 'Remetente', fields: [] },
];

async function open(document: Promise<PdfPages> | PdfPages, signers = SIGNERS) {
  const onCommit = vi.fn();
  const onCancel = vi.fn();
  render(
    <SignatureFieldEditor signers={signers} loadBytes={async () => new Uint8Array([1])} loadDocument={() => Promise.resolve(document)} onCommit={onCommit} onCancel={onCancel} />,
  );
  await act(async () => undefined);
  return { onCommit, onCancel, dialog: screen.getByRole('dialog', { name: 'Posicionar campos no documento' }) };
}

describe('SignatureFieldEditor', () => {
  it('draws at most 24 pages, in order, and says so for a 30-page document', async () => {
    const document = pages(30);
    const { dialog } = await open(document);
    expect(document.renderPage.mock.calls.map(([page]) => page)).toEqual(Array.from({ length: 24 }, (_, index) => index + 1));
    expect(within(dialog).getAllByRole('img').map((image) => image.getAttribute('alt'))).toHaveLength(24);
    expect(within(dialog).getByText('As páginas depois da 24 não são desenhadas — os campos só podem ficar numa página desenhada.')).toBeTruthy();
    expect(within(dialog).getByText('24 de 30 páginas desenhadas')).toBeTruthy();
  });

  it('a one-page document counts in the singular; committing unchanged hands back what it got', async () => {
    const { dialog, onCommit } = await open(pages(1), [SIGNERS[0]!, { ...SIGNERS[1]!, fields: [{ ...placed, page: 1 }] }]);
    expect(within(dialog).getByText('1 de 1 página desenhada')).toBeTruthy();
    expect(within(dialog).queryByText(/^Nenhum campo ainda/)).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar posicionamento' }));
    expect(onCommit).toHaveBeenCalledWith([{ id: 'r0', fields: [] }, { id: 'r1', fields: [{ ...placed, page: 1 }] }]);
  });

  it('puts fields with Enter on the current page, nudges, removes and commits them', async () => {
    const { dialog, onCommit } = await open(pages(3));
    fireEvent.pointerDown(within(dialog).getByAltText('Página 3 do documento'));
    fireEvent.keyDown(within(dialog).getByRole('button', { name: 'Arrastar Assinatura de Maria para o documento' }), { key: 'Enter' });
    fireEvent.keyDown(within(dialog).getByRole('button', { name: 'Arrastar Data de Remetente para o documento' }), { key: ' ' });
    const signature = within(dialog).getByRole('group', { name: 'Campo Assinatura de Maria na página 3' });
    expect([signature.style.left, signature.style.top, signature.style.width, signature.style.height]).toEqual(['35%', '40%', '30%', '5%']);
    // The date, put last, is selected: the arrows move it.
    fireEvent.keyDown(dialog, { key: 'ArrowLeft' });
    fireEvent.keyDown(dialog, { key: 'ArrowDown' });
    fireEvent.keyDown(dialog, { key: 'Tab' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remover campo Data de Signatário 2 da página 2' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar posicionamento' }));
    const [result] = onCommit.mock.calls[0]!;
    const boxes = (result as Array<{ id: string; fields: PlacedField[] }>).map(({ id, fields }) => [id, fields.map((f) => [f.type, f.page, f.positionX, f.positionY, f.width, f.height])]);
    expect(boxes).toEqual([
      ['r0', [['SIGNATURE', 3, 35, 40, 30, 5]]],
      ['r1', []],
      ['sender', [['DATE', 3, 39, 41, 20, 3]]],
    ]);
    expect((result as Array<{ fields: PlacedField[] }>)[0]!.fields[0]!.key).toMatch(/^signature-\d+-[0-9a-z]{6}$/);
  });

  it('a document that does not open leaves the palette without pages and the fields as they were', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { dialog, onCommit, onCancel } = await open(Promise.reject(new Error('Invalid PDF structure.')));
    expect(within(dialog).getByRole('alert').textContent).toBe(
      'O documento não abriu como PDF. Os campos seguem no padrão — rodapé da primeira página — e o pedido pode ser enviado assim.',
    );
    expect(within(dialog).getByText('os campos seguem o padrão do envio')).toBeTruthy();
    fireEvent.keyDown(within(dialog).getByRole('button', { name: 'Arrastar Assinatura de Maria para o documento' }), { key: 'Enter' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Guardar posicionamento' }));
    expect(onCommit.mock.calls[0]![0]).toEqual([{ id: 'r0', fields: [] }, { id: 'r1', fields: [placed] }, { id: 'sender', fields: [] }]);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Fechar o posicionamento de campos' }));
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});

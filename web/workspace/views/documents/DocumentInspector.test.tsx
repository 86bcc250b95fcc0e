import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { DocumentStructure, StoredDocument } from '../../../shared/api';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import type { WorkspaceFields } from '../../stores/workspace-types';
import { DocumentsView } from './DocumentsView';
import { PDF_FRAME_SANDBOX } from './preview-policy';
import { storedDocument } from './test-documents';

afterEach(cleanup);

function mount(document: StoredDocument | null, workspace: Partial<WorkspaceFields> = {}) {
  const stores = makeTestStores({
    workspace: { documents: document ? [document] : [], selectedDocumentId: document?.id ?? null, ...workspace },
  });
  renderWithStores(<DocumentsView />, stores);
  return stores;
}

const intelligence = () => screen.getByRole('region', { name: 'Inteligência do documento' });

const STRUCTURE: DocumentStructure = {
  chunks: 42,
  pages: { from: 1, to: 12 },
  outline: [
    { label: 'Cláusula 1', path: '1', children: [{ label: 'Objeto', path: '1.1', children: [] }] },
    { label: 'Cláusula 2', path: '2', children: [] },
  ],
};

const TEXTS = {
  loading: 'Lendo a estrutura…',
  summary: '42 trechos indexados · páginas 1–12. O agente responde citando o documento e o trecho.',
  flat: 'O arquivo não trouxe estrutura reconhecível (títulos, cláusulas) — a recuperação acontece por trechos.',
  failed:
    'A indexação não terminou, então este documento ainda não responde a perguntas. Use “Indexar de novo” na lista para tentar outra vez.',
  queue: 'O documento está na fila de indexação. Assim que terminar, ele passa a responder às perguntas com citação.',
};
type Text = keyof typeof TEXTS;

describe('DocumentInspector', () => {
  it('asks for a selection when there is no document', () => {
    mount(null);
    expect(screen.getByText('Selecione um documento para ver o original e o que a indexação guardou dele.')).toBeTruthy();
  });

  it.each<[string, string, DocumentStructure | null, boolean, Text[], string, boolean]>([
    ['structure loading', 'indexed', STRUCTURE, true, ['loading'], 'Indexado', false],
    ['indexed with a structure', 'indexed', STRUCTURE, false, ['summary'], 'Indexado', true],
    ['indexed with an empty outline', 'indexed', { ...STRUCTURE, outline: [] }, false, ['summary', 'flat'], 'Indexado', true],
    ['indexing failed', 'index_failed', null, false, ['failed'], 'Requer atenção', false],
    ['indexing failed, a structure nonetheless', 'index_failed', STRUCTURE, false, ['failed'], 'Requer atenção', false],
    ['indexed but the structure is missing', 'indexed', null, false, ['queue'], 'Indexado', false],
    ['still registered', 'registered', null, false, ['queue'], 'Indexando', false],
    ['still uploading', 'pending_upload', null, false, ['queue'], 'Indexando', false],
  ])('%s', (_case, indexStatus, structure, structureLoading, shown, pill, canAsk) => {
    mount(storedDocument({ indexStatus }), { documentStructure: structure, documentStructureLoading: structureLoading });
    const box = within(intelligence());
    for (const [name, text] of Object.entries(TEXTS)) {
      expect(box.queryByText(text) !== null, name).toBe(shown.includes(name as Text));
    }
    expect(box.getByText(pill)).toBeTruthy();
    expect(box.queryByRole('button', { name: 'Perguntar ao Ilvara sobre este documento' }) !== null).toBe(canAsk);
  });

  it('shows the outline with paths as tooltips, children indented below their parent', () => {
    mount(storedDocument(), { documentStructure: STRUCTURE });
    const box = within(intelligence());
    expect(box.getByText('Estrutura do documento')).toBeTruthy();
    const items = box.getAllByRole('listitem');
    expect(items.map((item) => [item.textContent, item.title, item.style.paddingLeft])).toEqual([
      ['Cláusula 1', '1', '10px'],
      ['Objeto', '1.1', '22px'],
      ['Cláusula 2', '2', '10px'],
    ]);
  });

  it('hands the question about the document to the composer, then focuses it', () => {
    const { actions } = mount(storedDocument({ filename: 'contrato.pdf' }), { documentStructure: STRUCTURE });
    fireEvent.click(screen.getByRole('button', { name: 'Perguntar ao Ilvara sobre este documento' }));
    expect(actions.setComposerDraft).toHaveBeenCalledWith('Sobre o documento “contrato.pdf”: ');
    expect(actions.focusComposer).toHaveBeenCalledTimes(1);
    expect(actions.setComposerDraft.mock.invocationCallOrder[0]!).toBeLessThan(actions.focusComposer.mock.invocationCallOrder[0]!);
  });

  it.each(['Baixar o original', 'Abrir no navegador do sistema'])('"%s" opens the stored file, once at a time', async (label) => {
    const { actions } = mount(storedDocument({ id: 'doc-9' }));
    let answer = () => {};
    actions.openDocument.mockImplementation(() => new Promise<void>((resolve) => (answer = resolve)));
    const button = screen.getByRole('button', { name: label }) as HTMLButtonElement;
    expect(button.title).toBe(label);
    fireEvent.click(button);
    expect(actions.openDocument).toHaveBeenCalledWith('doc-9');
    expect(button.disabled).toBe(true);
    await act(async () => answer());
    expect(button.disabled).toBe(false);
  });

  it('names the kind in the header', () => {
    mount(storedDocument({ filename: 'minuta.docx', contentType: null }));
    expect(screen.getAllByTitle('Documento do Word').length).toBeGreaterThan(0);
    expect(screen.getByRole('heading', { name: 'minuta.docx' })).toBeTruthy();
  });
});

describe('DocumentPreview', () => {
  const SIGNED = 'https://storage.example.com/obj?sig=1';
  const NO_ADDRESS = 'Não foi possível carregar o arquivo agora. O botão de download continua disponível.';
  const NO_PREVIEW = 'Este tipo de arquivo não tem pré-visualização aqui — o original abre no navegador do sistema.';

  it.each<[string, string, string | null, boolean, string]>([
    ['signing', 'a.pdf', null, true, 'spinner'],
    ['no address', 'a.pdf', null, false, NO_ADDRESS],
    ['an address the page may not load', 'a.pdf', 'http://storage.example.com/obj', false, NO_ADDRESS],
    ['a text file', 'notas.txt', SIGNED, false, NO_PREVIEW],
    ['a Word file', 'minuta.docx', SIGNED, false, NO_PREVIEW],
    ['a PDF', 'a.pdf', SIGNED, false, 'frame'],
    ['an image', 'foto.jpg', SIGNED, false, 'image'],
  ])('%s', (_case, filename, url, loading, expected) => {
    mount(storedDocument({ filename, contentType: null }), { documentPreviewUrl: url, documentPreviewLoading: loading });
    const title = `Pré-visualização de ${filename}`;
    expect(screen.queryByRole('status', { name: 'Carregando a pré-visualização' }) !== null).toBe(expected === 'spinner');
    expect(screen.queryByTitle(title) !== null).toBe(expected === 'frame');
    expect(screen.queryByAltText(title) !== null).toBe(expected === 'image');
    for (const text of [NO_ADDRESS, NO_PREVIEW]) expect(screen.queryByText(text) !== null).toBe(expected === text);
  });

  it('frames a PDF sandboxed and without a referrer', () => {
    mount(storedDocument({ filename: 'a.pdf' }), { documentPreviewUrl: 'http://127.0.0.1:9000/obj?sig=1' });
    const frame = screen.getByTitle('Pré-visualização de a.pdf') as HTMLIFrameElement;
    expect(frame.tagName).toBe('IFRAME');
    expect(frame.src).toBe('http://127.0.0.1:9000/obj?sig=1');
    expect(frame.getAttribute('sandbox')).toBe(PDF_FRAME_SANDBOX);
    expect(PDF_FRAME_SANDBOX).toBe('allow-scripts allow-same-origin');
    expect(frame.getAttribute('referrerpolicy')).toBe('no-referrer');
  });

  it('loads an image lazily and without a referrer', () => {
    mount(storedDocument({ filename: 'foto.png', contentType: 'image/png' }), { documentPreviewUrl: SIGNED });
    const image = screen.getByAltText('Pré-visualização de foto.png') as HTMLImageElement;
    expect([image.src, image.getAttribute('loading'), image.getAttribute('referrerpolicy')]).toEqual([SIGNED, 'lazy', 'no-referrer']);
  });
});

import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import type { DocumentUpload, WorkspaceFields } from '../../stores/workspace-types';
import { DocumentsView } from './DocumentsView';
import { storedDocument } from './test-documents';

afterEach(cleanup);

function mount(workspace: Partial<WorkspaceFields> = {}) {
  const stores = makeTestStores({ workspace });
  renderWithStores(<DocumentsView />, stores);
  return stores;
}

const OLD = '2020-01-10T12:00:00Z';
const table = () => screen.getByRole('region', { name: 'Documentos do caso' });
const rowNames = () =>
  within(table())
    .queryAllByRole('button', { name: /^Selecionar / })
    .map((button) => button.getAttribute('aria-label')!.slice('Selecionar '.length));
const chooser = () => screen.getByLabelText('Selecionar arquivos para enviar') as HTMLInputElement;

describe('DocumentsView selection', () => {
  const docs = [storedDocument({ id: 'a', filename: 'a.pdf' }), storedDocument({ id: 'b', filename: 'b.pdf', createdAt: OLD })];

  it('reads the list once on mount', () => {
    const { actions } = mount();
    expect(actions.loadDocuments).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Partial<WorkspaceFields>, string[]]>([
    ['nothing selected: the first document', { documents: docs, selectedDocumentId: null }, ['a']],
    ['nothing selected while the list reloads: still the first', { documents: docs, selectedDocumentId: null, documentsLoading: true }, ['a']],
    ['a listed selection stays', { documents: docs, selectedDocumentId: 'b' }, []],
    ['no documents: nothing to select', { documents: [], selectedDocumentId: null }, []],
    ['an unlisted selection, list settled: the first', { documents: docs, selectedDocumentId: 'gone' }, ['a']],
    ['an unlisted selection while the list loads: wait', { documents: docs, selectedDocumentId: 'gone', documentsLoading: true }, []],
  ])('%s', (_case, fields, selected) => {
    const { actions } = mount(fields);
    expect(actions.selectDocument.mock.calls.map(([id]) => id)).toEqual(selected);
  });

  it('selects the first document as soon as the list arrives', () => {
    const stores = mount();
    expect(stores.actions.selectDocument).not.toHaveBeenCalled();
    act(() => stores.workspace.setState({ documents: docs }));
    expect(stores.actions.selectDocument).toHaveBeenCalledWith('a');
  });

  it('selects a row by pressing it and marks the selected one', () => {
    const { actions } = mount({ documents: docs, selectedDocumentId: 'b' });
    const selectB = screen.getByRole('button', { name: 'Selecionar b.pdf' });
    expect(selectB.getAttribute('aria-current')).toBe('true');
    expect(screen.getByRole('button', { name: 'Selecionar a.pdf' }).hasAttribute('aria-current')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Selecionar a.pdf' }));
    expect(actions.selectDocument).toHaveBeenCalledWith('a');
  });
});

describe('DocumentsView header and library', () => {
  it('shows the store failure above the columns', () => {
    mount({ documentsError: 'Não foi possível carregar os documentos do caso agora.' });
    expect(screen.getByRole('alert').textContent).toBe('Não foi possível carregar os documentos do caso agora.');
  });

  it.each([
    [[], '0 B em 0 documentos'],
    [[1536], '2 KB em 1 documento'],
    [[1048576, 1048576, 524288], '2.5 MB em 3 documentos'],
  ])('sizes %o total "%s"', (sizes, footer) => {
    mount({ documents: sizes.map((sizeBytes, index) => storedDocument({ id: `d${index}`, sizeBytes })) });
    expect(screen.getByText(footer)).toBeTruthy();
  });

  it('counts each scope and marks the current one', () => {
    mount({ documents: [storedDocument({ id: 'new', createdAt: new Date().toISOString() }), storedDocument({ id: 'old', createdAt: OLD })] });
    const scope = (name: string) => screen.getByRole('button', { name: new RegExp(`^${name}`) });
    const count = (name: string) => scope(name).lastElementChild?.textContent;
    expect([count('Todos os documentos'), count('Recentes'), count('Caso do piloto')]).toEqual(['2', '1', '2']);
    expect(scope('Todos os documentos').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(scope('Recentes'));
    expect(scope('Recentes').getAttribute('aria-pressed')).toBe('true');
    expect(scope('Todos os documentos').getAttribute('aria-pressed')).toBe('false');
  });

  it('"Recentes" with only older documents invites the first upload', () => {
    mount({ documents: [storedDocument({ id: 'old', filename: 'antigo.pdf', createdAt: OLD })], selectedDocumentId: 'old' });
    fireEvent.click(screen.getByRole('button', { name: /^Recentes/ }));
    expect(rowNames()).toEqual([]);
    expect(within(table()).getByText('Nenhum documento no caso ainda — envie o primeiro.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^Todos os documentos/ }));
    expect(rowNames()).toEqual(['antigo.pdf']);
  });
});

describe('DocumentTable rows', () => {
  const docs = [
    storedDocument({ id: 'p', filename: 'peticao.pdf', sizeBytes: 10, createdAt: '2025-03-01T12:00:00Z', indexStatus: 'indexed' }),
    storedDocument({ id: 'm', filename: 'minuta.docx', sizeBytes: 30, createdAt: '2025-03-03T12:00:00Z', indexStatus: 'registered' }),
    storedDocument({ id: 'f', filename: 'foto.png', sizeBytes: 20, createdAt: '2025-03-02T12:00:00Z', indexStatus: 'index_failed' }),
  ];

  it('shows a failed document without a code as a failure in general terms', () => {
    mount({ documents: docs, selectedDocumentId: 'p' });
    const row = screen.getByRole('button', { name: 'Selecionar foto.png' }).closest('[role="row"]') as HTMLElement;
    expect(within(row).getByText('A indexação falhou')).toBeTruthy();
    expect(within(row).getByText('Requer atenção')).toBeTruthy();
  });

  it('searches by name and clears the search', () => {
    mount({ documents: docs, selectedDocumentId: 'p' });
    expect(screen.queryByRole('button', { name: 'Limpar a busca' })).toBeNull();
    fireEvent.change(screen.getByLabelText('Buscar em documentos'), { target: { value: ' MINUTA ' } });
    expect(rowNames()).toEqual(['minuta.docx']);
    fireEvent.change(screen.getByLabelText('Buscar em documentos'), { target: { value: 'recurso' } });
    expect(within(table()).getByText('Nenhum documento corresponde à busca.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Limpar a busca' }));
    expect(rowNames()).toEqual(['minuta.docx', 'foto.png', 'peticao.pdf']);
  });

  it.each([
    ['Indexados', 'Atualizados recentemente', ['peticao.pdf']],
    ['Indexando', 'Atualizados recentemente', ['minuta.docx']],
    ['Requer atenção', 'Atualizados recentemente', ['foto.png']],
    ['Todos os status', 'Nome (A–Z)', ['foto.png', 'minuta.docx', 'peticao.pdf']],
    ['Todos os status', 'Maiores primeiro', ['minuta.docx', 'foto.png', 'peticao.pdf']],
  ])('filter "%s", sort "%s"', (filter, sort, names) => {
    mount({ documents: docs, selectedDocumentId: 'p' });
    fireEvent.click(screen.getByRole('button', { name: 'Filtros' }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: filter }));
    fireEvent.click(screen.getByRole('button', { name: 'Atualizados recentemente' }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: sort }));
    expect(rowNames()).toEqual(names);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByRole('button', { name: 'Filtros' }).dataset.active).toBe(String(filter !== 'Todos os status'));
    expect(screen.getByRole('button', { name: sort }).getAttribute('aria-haspopup')).toBe('menu');
  });

  it('checks the current option in each popover', () => {
    mount({ documents: docs });
    fireEvent.click(screen.getByRole('button', { name: 'Filtros' }));
    const filters = screen.getByRole('menu', { name: 'Status' });
    const checked = within(filters)
      .getAllByRole('menuitemradio')
      .filter((item) => item.getAttribute('aria-checked') === 'true')
      .map((item) => item.textContent);
    expect(checked).toEqual(['Todos os status']);
  });

  it.each<[string, () => void]>([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(screen.getByText('Documentos'))],
    ['opening the other popover', () => {
      fireEvent.mouseDown(screen.getByRole('button', { name: 'Atualizados recentemente' }));
      fireEvent.click(screen.getByRole('button', { name: 'Atualizados recentemente' }));
    }],
  ])('the filter popover closes on %s', (_case, dismiss) => {
    mount({ documents: docs });
    fireEvent.click(screen.getByRole('button', { name: 'Filtros' }));
    fireEvent.mouseDown(screen.getByRole('menuitemradio', { name: 'Indexados' }));
    expect(screen.getByRole('menu', { name: 'Status' })).toBeTruthy();
    dismiss();
    expect(screen.queryByRole('menu', { name: 'Status' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Filtros' }).getAttribute('aria-expanded')).toBe('false');
  });
});

describe('DocumentTable action menu', () => {
  const docs = [
    storedDocument({ id: 'ok', filename: 'ok.pdf', indexStatus: 'indexed' }),
    storedDocument({ id: 'bad', filename: 'bad.pdf', indexStatus: 'index_failed', failureCode: 'parse_failed' }),
  ];
  const openMenu = (name: string) => fireEvent.click(screen.getByRole('button', { name: `Ações de ${name}` }));

  it.each([
    ['ok.pdf', ['Abrir o original']],
    ['bad.pdf', ['Abrir o original', 'Indexar de novo']],
  ])('%s offers %o', (name, items) => {
    mount({ documents: docs, selectedDocumentId: 'ok' });
    openMenu(name);
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(items);
  });

  it.each([
    ['Abrir o original', 'openDocument'],
    ['Indexar de novo', 'reindexDocument'],
  ] as const)('"%s" calls %s and closes the menu', (item, action) => {
    const { actions } = mount({ documents: docs, selectedDocumentId: 'ok' });
    openMenu('bad.pdf');
    fireEvent.click(screen.getByRole('menuitem', { name: item }));
    expect(actions[action]).toHaveBeenCalledWith('bad');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('closes on Escape', () => {
    mount({ documents: docs, selectedDocumentId: 'ok' });
    openMenu('ok.pdf');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('keeps "Indexar de novo" disabled until the request answers', async () => {
    const { actions } = mount({ documents: docs, selectedDocumentId: 'ok' });
    let answer = () => {};
    actions.reindexDocument.mockImplementation(() => new Promise<void>((resolve) => (answer = resolve)));
    openMenu('bad.pdf');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Indexar de novo' }));
    openMenu('bad.pdf');
    const item = screen.getByRole('menuitem', { name: 'Indexar de novo' }) as HTMLButtonElement;
    expect(item.disabled).toBe(true);
    fireEvent.click(item);
    expect(actions.reindexDocument).toHaveBeenCalledTimes(1);
    await act(async () => answer());
    expect((screen.getByRole('menuitem', { name: 'Indexar de novo' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('DocumentTable uploads', () => {
  const uploads: DocumentUpload[] = [
    { id: 'up1', name: 'novo.pdf', sizeBytes: 1536, progress: 0.426, status: 'uploading' },
    { id: 'up2', name: 'virus.exe', sizeBytes: 10, progress: 0, status: 'failed', error: 'O arquivo não é aceito (tipo ou tamanho).' },
    { id: 'up3', name: 'foto.png', sizeBytes: 2048, progress: 0.5, status: 'failed' },
  ];

  it.each([
    ['novo.pdf', 'Enviando 43%', 'Enviando', '2 KB', 'PDF'],
    ['virus.exe', 'O arquivo não é aceito (tipo ou tamanho).', 'Requer atenção', '10 B', 'TXT'],
    ['foto.png', 'Falhou', 'Requer atenção', '2 KB', 'IMG'],
  ])('%s shows "%s"', (name, line, pill, size, kind) => {
    mount({ documentUploads: uploads });
    const row = screen.getByRole('button', { name: `Descartar ${name}` }).closest('[role="row"]') as HTMLElement;
    for (const text of [name, line, pill, size, kind, 'agora']) expect(within(row).getByText(text)).toBeTruthy();
  });

  it('lists the uploads above the documents and discards a row', () => {
    const { actions } = mount({ documentUploads: uploads, documents: [storedDocument({ id: 'd', filename: 'antes.pdf' })] });
    const rows = within(table()).getAllByRole('row').slice(1);
    expect(rows.map((row) => within(row).getAllByRole('button')[0]!.getAttribute('aria-label'))).toEqual([
      'Descartar novo.pdf', 'Descartar virus.exe', 'Descartar foto.png', 'Selecionar antes.pdf',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Descartar virus.exe' }));
    expect(actions.removeDocumentUpload).toHaveBeenCalledWith('up2');
  });

  it('shows a spinner instead of the empty text while the first list loads', () => {
    mount({ documentsLoading: true });
    expect(within(table()).getByRole('status', { name: 'Carregando os documentos' })).toBeTruthy();
    expect(screen.queryByText('Nenhum documento no caso ainda — envie o primeiro.')).toBeNull();
  });

  it('shows no empty text while upload rows are there', () => {
    mount({ documentUploads: uploads });
    expect(screen.queryByText('Nenhum documento no caso ainda — envie o primeiro.')).toBeNull();
  });
});

describe('DocumentsView sending files', () => {
  const files = (...names: string[]) => names.map((name) => new File(['x'], name));

  it('uploads files dropped on the table whatever their type, and highlights the drop zone meanwhile', () => {
    const { actions } = mount();
    const zone = screen.getByText('selecione arquivos').closest('[data-dragging]') as HTMLElement;
    fireEvent.dragEnter(table(), { dataTransfer: { types: ['Files'], files: [] } });
    expect(zone.dataset.dragging).toBe('true');
    const dropped = files('setup.exe', 'nota.txt');
    fireEvent.drop(table(), { dataTransfer: { types: ['Files'], files: dropped } });
    expect(actions.uploadDocuments).toHaveBeenCalledWith(dropped);
    expect(zone.dataset.dragging).toBe('false');
  });

  it('leaves the highlight when the drag leaves the table, and ignores a drop without files', () => {
    const { actions } = mount();
    const zone = screen.getByText('selecione arquivos').closest('[data-dragging]') as HTMLElement;
    fireEvent.dragEnter(table(), { dataTransfer: { types: ['Files'] } });
    fireEvent.dragEnter(zone, { dataTransfer: { types: ['Files'] } });
    fireEvent.dragLeave(table(), { dataTransfer: { types: ['Files'] } });
    expect(zone.dataset.dragging).toBe('true');
    fireEvent.dragLeave(zone, { dataTransfer: { types: ['Files'] } });
    expect(zone.dataset.dragging).toBe('false');
    fireEvent.drop(table(), { dataTransfer: { types: ['text/plain'], files: [] } });
    expect(actions.uploadDocuments).not.toHaveBeenCalled();
  });

  it.each([
    ['the header button', () => screen.getByRole('button', { name: 'Enviar documento' })],
    ['the library button', () => screen.getByRole('button', { name: 'Enviar um documento' })],
    ['the drop zone link', () => screen.getByRole('button', { name: 'selecione arquivos' })],
  ])('%s opens the file chooser', (_case, control) => {
    mount();
    let opened = 0;
    chooser().addEventListener('click', () => (opened += 1));
    fireEvent.click(control());
    expect(opened).toBe(1);
  });

  it('sends the chosen files and empties the chooser so the same file can be chosen again', () => {
    const { actions } = mount();
    const input = chooser();
    expect(input.multiple).toBe(true);
    expect(input.accept).toBe('.pdf,.docx,.txt,.png,.jpg,.jpeg');
    const emptied: string[] = [];
    Object.defineProperty(input, 'value', { configurable: true, get: () => '', set: (value: string) => emptied.push(value) });
    const chosen = files('contrato.pdf');
    fireEvent.change(input, { target: { files: chosen } });
    expect(actions.uploadDocuments).toHaveBeenCalledWith(chosen);
    expect(emptied).toEqual(['']);
  });

  it('sends nothing when the choice is empty', () => {
    const { actions } = mount();
    fireEvent.change(chooser(), { target: { files: [] } });
    expect(actions.uploadDocuments).not.toHaveBeenCalled();
  });
});

import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { StoresProvider } from '../../stores/context';
import { makeTestStores, renderWithStores, type TestStores } from '../../test-support/store-spies';
import type { Attachment, WorkspaceFields } from '../../stores/workspace-types';
import { Composer, type ComposerProps } from './Composer';

afterEach(cleanup);

const attachment = (kind: Attachment['kind'], index: number, change: Partial<Attachment> = {}): Attachment => ({
  id: `att-${kind}-${index}`, name: `${kind}-${index}`, sizeBytes: 1, kind, status: 'indexed', progress: 1, ...change,
});
const attached = (documents: number, images: number) => [
  ...Array.from({ length: documents }, (_, index) => attachment('document', index)),
  ...Array.from({ length: images }, (_, index) => attachment('image', index)),
];
const file = (name: string) => new File(['x'], name, { type: name.endsWith('.png') ? 'image/png' : 'application/pdf' });

function show(props: Partial<ComposerProps> = {}, workspace: Partial<WorkspaceFields> = {}) {
  const stores = makeTestStores({ workspace });
  const onSubmit = vi.fn(props.onSubmit);
  const composer = (next: Partial<ComposerProps>) => <Composer {...props} {...next} onSubmit={onSubmit} />;
  const view = renderWithStores(composer({}), stores);
  const rerender = (next: Partial<ComposerProps>) => view.rerender(<StoresProvider stores={stores}>{composer(next)}</StoresProvider>);
  return { stores, onSubmit, rerender };
}

const field = () => screen.getByLabelText('Pergunta jurídica') as HTMLTextAreaElement;
const sendButton = () => screen.getByRole('button', { name: 'Enviar pergunta' }) as HTMLButtonElement;
const type = (text: string) => fireEvent.change(field(), { target: { value: text } });
const enter = (init: KeyboardEventInit & { keyCode?: number } = {}) => fireEvent.keyDown(field(), { key: 'Enter', ...init });
const dropZone = () => field().parentElement!;
const drop = (names: string[]) => fireEvent.drop(dropZone(), { dataTransfer: { files: names.map(file) } });
const attachedNames = (stores: TestStores) =>
  stores.actions.attachFiles.mock.calls.map((call) => (call[0] as File[]).map((chosen) => chosen.name));

describe('Composer: limits of one question', () => {
  it.each([
    ['two images then two documents on 8 with 3 images', attached(5, 3), ['a.png', 'b.png', 'c.pdf', 'd.pdf'], [['a.png', 'c.pdf']], 2],
    ['two documents then two images on 8 with 3 images', attached(5, 3), ['c.pdf', 'd.pdf', 'a.png', 'b.png'], [['c.pdf', 'd.pdf']], 2],
    ['5 images on an empty question', [], ['1.png', '2.png', '3.png', '4.png', '5.png'], [['1.png', '2.png', '3.png', '4.png']], 1],
    ['a document on a question full of failed files', attached(10, 0).map((a) => ({ ...a, status: 'failed' as const })), ['c.pdf'], [], 1],
  ])('dropping %s', (_case, attachments, names, accepted, skipped) => {
    const { stores } = show({}, { attachments });
    drop(names);
    expect(attachedNames(stores)).toEqual(accepted);
    expect(screen.getByRole('status').textContent).toBe(
      `Limite da pergunta: 10 arquivos, até 4 imagens — ${skipped} ficaram de fora.`,
    );
  });

  it('clears the notice when the next files all fit', () => {
    const { stores } = show();
    drop(['1.png', '2.png', '3.png', '4.png', '5.png']);
    expect(screen.queryByRole('status')).not.toBeNull();
    act(() => stores.workspace.setState({ attachments: [] }));
    drop(['c.pdf']);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each<[string, Attachment[], string | null, string | null]>([
    // case, attachments, document picker blocked by, image picker blocked by
    ['room for both', attached(5, 3), null, null],
    ['4 images', attached(0, 4), null, 'Máximo de 4 imagens por pergunta'],
    ['10 files', attached(10, 0), 'Máximo de 10 arquivos por pergunta', 'Máximo de 10 arquivos por pergunta'],
  ])('pickers with %s', (_case, attachments, documentBlock, imageBlock) => {
    show({}, { attachments });
    for (const [name, block] of [['Anexar documento', documentBlock], ['Anexar imagem', imageBlock]] as const) {
      const button = screen.getByRole('button', { name }) as HTMLButtonElement;
      expect([button.disabled, button.title]).toEqual([block !== null, block ?? name]);
    }
  });

  it.each([
    ['Anexar documento', '.pdf,.docx,.txt,.png,.jpg,.jpeg'],
    ['Anexar imagem', '.png,.jpg,.jpeg'],
  ])('%s offers the accepted types, takes several files and can take the same file again', (name, accept) => {
    const { stores } = show();
    const picker = screen.getByLabelText(name, { selector: 'input' }) as HTMLInputElement;
    expect([picker.type, picker.multiple, picker.accept]).toEqual(['file', true, accept]);
    fireEvent.change(picker, { target: { files: [file('a.png'), file('b.png')] } });
    expect(attachedNames(stores)).toEqual([['a.png', 'b.png']]);
    expect(picker.value).toBe('');
  });

  it('marks a drag over the composer and clears the mark on leaving', () => {
    show();
    fireEvent.dragOver(dropZone());
    expect(field().placeholder).toBe('Solte o documento aqui');
    fireEvent.dragLeave(dropZone());
    expect(field().placeholder).toBe('Pergunte sobre um processo, documento ou questão jurídica…');
  });
});

describe('Composer: attachment chips', () => {
  it('shows each attachment with its status and removes it through the store', () => {
    const { stores } = show({}, {
      attachments: [
        attachment('document', 1, { name: 'contrato.pdf', status: 'uploading', progress: 0.5 }),
        attachment('image', 2, { name: 'foto.png', status: 'failed', error: 'A imagem passa de 2 MB.' }),
      ],
    });
    const chips = screen.getAllByRole('listitem');
    expect(chips.map((chip) => [chip.textContent, chip.title])).toEqual([
      ['contrato.pdfEnviando 50%', 'contrato.pdf — Enviando 50%'],
      ['foto.pngA imagem passa de 2 MB.', 'A imagem passa de 2 MB.'],
    ]);
    expect(chips[1]!.className).toContain('border-dashed');
    expect(chips[0]!.className).not.toContain('border-dashed');
    fireEvent.click(screen.getByRole('button', { name: 'Remover foto.png' }));
    expect(stores.actions.removeAttachment).toHaveBeenCalledWith('att-image-2');
  });
});

describe('Composer: sending', () => {
  it('sends the trimmed text on Enter, empties the field and keeps the focus', () => {
    const { onSubmit } = show();
    field().focus();
    type('  Qual o prazo?  ');
    enter();
    expect(onSubmit).toHaveBeenCalledExactlyOnceWith('Qual o prazo?');
    expect(field().value).toBe('');
    expect(document.activeElement).toBe(field());
  });

  it('sends from the button too, and takes the focus back to the field', () => {
    const { onSubmit } = show();
    type('Qual o prazo?');
    sendButton().focus();
    fireEvent.click(sendButton());
    expect(onSubmit).toHaveBeenCalledWith('Qual o prazo?');
    expect(document.activeElement).toBe(field());
  });

  it.each<[string, KeyboardEventInit & { keyCode?: number }]>([
    ['Shift+Enter', { shiftKey: true }],
    ['Enter finishing an input-method composition', { isComposing: true }],
    ['Enter reported as key 229 by a dead key', { keyCode: 229 }],
  ])('%s does not send', (_case, init) => {
    const { onSubmit } = show();
    type('Qual o prazo');
    const event = enter(init);
    expect(onSubmit).not.toHaveBeenCalled();
    expect(field().value).toBe('Qual o prazo');
    // The line break or composed character is left to the field.
    expect(event).toBe(true);
  });

  it('does nothing for Enter with only spaces, and keeps the spaces', () => {
    const { onSubmit } = show();
    type('   ');
    enter();
    expect(onSubmit).not.toHaveBeenCalled();
    expect(field().value).toBe('   ');
    expect(sendButton().disabled).toBe(true);
  });

  it('does not send while disabled', () => {
    const { onSubmit } = show({ disabled: true });
    type('Qual o prazo?');
    enter();
    expect(onSubmit).not.toHaveBeenCalled();
    expect(sendButton().disabled).toBe(true);
  });

  it('shows what blocks sending on the button and the footer, and does not send', () => {
    const blocker = 'Aguarde a leitura de «contrato.pdf» terminar para enviar a pergunta.';
    const stores = makeTestStores();
    stores.actions.submitBlocker.mockImplementation(() => blocker);
    const onSubmit = vi.fn();
    renderWithStores(<Composer onSubmit={onSubmit} />, stores);
    type('Qual o prazo?');
    enter();
    expect(onSubmit).not.toHaveBeenCalled();
    expect([sendButton().disabled, sendButton().title]).toEqual([true, blocker]);
    expect(screen.getByRole('status').textContent).toBe(blocker);
  });

  it.each<[string, ComposerProps['onSubmit'], string]>([
    ['answers nothing', () => undefined, ''],
    ['answers true', () => true, ''],
    ['resolves true', async () => true, ''],
    ['answers false', () => false, 'Qual o prazo?'],
    ['resolves false', async () => false, 'Qual o prazo?'],
    ['rejects', (): Promise<boolean> => Promise.reject(new Error('offline')), 'Qual o prazo?'],
  ])('keeps the text only when sending fails: onSubmit %s', async (_case, outcome, left) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    show({ onSubmit: outcome });
    type('Qual o prazo?');
    await act(async () => {
      enter();
    });
    expect(field().value).toBe(left);
  });

  it('sends once while a question is on its way, and keeps what was typed meanwhile', async () => {
    let answer!: (sent: boolean) => void;
    const { onSubmit } = show({ onSubmit: () => new Promise<boolean>((resolve) => (answer = resolve)) });
    type('Qual o prazo?');
    enter();
    enter();
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(sendButton().disabled).toBe(true);
    type('Qual o prazo? E a contagem?');
    await act(async () => answer(true));
    expect(field().value).toBe('Qual o prazo? E a contagem?');
    expect(sendButton().disabled).toBe(false);
  });
});

describe('Composer: draft and focus', () => {
  it('fills a blank field with a prepared question once', () => {
    // The spy does not clear the draft, so only the composer's own rule stops a second use.
    const { stores } = show({}, { composerDraft: 'Sobre o documento “contrato.pdf”: ' });
    expect(field().value).toBe('Sobre o documento “contrato.pdf”: ');
    expect(stores.actions.setComposerDraft).toHaveBeenCalledExactlyOnceWith(null);
    expect(document.activeElement).toBe(field());
    type('');
    expect(field().value).toBe('');
  });

  it('keeps what the lawyer typed when a draft arrives, and discards the draft', () => {
    const { stores } = show();
    type('Minha pergunta');
    act(() => stores.workspace.setState({ composerDraft: 'Sobre o documento “a.pdf”: ' }));
    expect(field().value).toBe('Minha pergunta');
    expect(stores.actions.setComposerDraft).toHaveBeenCalledWith(null);
  });

  it('takes the focus whenever the focus key rises above 0', () => {
    const { rerender } = show({ focusKey: 0 });
    expect(document.activeElement).not.toBe(field());
    rerender({ focusKey: 1 });
    expect(document.activeElement).toBe(field());
    field().blur();
    rerender({ focusKey: 2 });
    expect(document.activeElement).toBe(field());
  });
});

describe('Composer: context mode', () => {
  it('presses the mode the store shows and asks the store to change it', () => {
    const { stores } = show({}, { draftContextMode: 'office' });
    const pressed = () =>
      screen.getAllByRole('button', { pressed: true }).map((button) => button.textContent);
    expect(pressed()).toEqual(['Só escritório']);
    stores.actions.shownContextMode.mockImplementation(() => 'case');
    act(() => stores.workspace.setState({ route: { kind: 'conversation', threadId: 't1' } }));
    expect(pressed()).toEqual(['Caso + escritório']);
    fireEvent.click(screen.getByRole('button', { name: 'Só escritório' }));
    expect(stores.actions.setContextMode).toHaveBeenCalledWith('office');
    expect(screen.getByRole('group', { name: 'Contexto da conversa' })).toBeTruthy();
  });
});

describe('Composer: forms', () => {
  it.each<[string, Partial<ComposerProps>, number, string]>([
    ['primary', {}, 2, '↵ envia · ⇧↵ nova linha'],
    ['follow-up', { variant: 'followup' }, 1, 'A resposta é fundamentada em fontes citadas — revise antes de usar.'],
    [
      'follow-up while disabled',
      { variant: 'followup', disabled: true },
      1,
      'O Ilvara está preparando a resposta — envie a próxima pergunta quando terminar.',
    ],
  ])('%s: rows and footer line', (_case, props, rows, line) => {
    const { container } = renderWithStores(<Composer onSubmit={vi.fn()} {...props} />);
    expect(field().rows).toBe(rows);
    expect(container.firstElementChild!.lastElementChild!.textContent).toBe(line);
  });

  it('uses the given placeholder', () => {
    show({ placeholder: 'Continuar a conversa…' });
    expect(field().placeholder).toBe('Continuar a conversa…');
  });
});

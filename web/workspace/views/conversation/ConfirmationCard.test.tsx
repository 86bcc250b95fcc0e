import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { ConfirmationSummary } from '../../chat/records';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import type { Confirmation } from '../../stores/workspace-types';
import { ConfirmationCard } from './ConfirmationCard';

afterEach(cleanup);

const EMPTY: ConfirmationSummary = { to: [], cc: [], subject: '', bodyPreview: '', attendees: [], descriptionPreview: '' };

function show(tool: string, change: Partial<Confirmation> = {}) {
  const confirmation: Confirmation = { ...EMPTY, confirmationId: 'c1', tool, status: 'pending', ...change };
  const stores = makeTestStores({ workspace: { pendingConfirmations: { t1: confirmation } } });
  const { container } = renderWithStores(<ConfirmationCard threadId="t1" />, stores);
  return { stores, container };
}

/** The details as "label value" lines, in order. */
const details = (container: HTMLElement) =>
  [...container.querySelectorAll('dt')].map((label) => `${label.textContent} ${label.nextElementSibling?.textContent}`);

describe('ConfirmationCard', () => {
  it.each([
    ['gerar_artefato', 'Confirmar gravação de arquivo', 'Aprovar gravação', 'Recusar gravação'],
    ['criar_evento', 'Confirmar criação de evento', 'Aprovar criação', 'Recusar criação'],
    ['enviar_email', 'Confirmar envio de e-mail', 'Aprovar envio', 'Recusar envio'],
    ['outra_ferramenta', 'Confirmar envio de e-mail', 'Aprovar envio', 'Recusar envio'],
  ])('%s while pending: title, buttons and note', (tool, title, approve, refuse) => {
    show(tool);
    expect(screen.getByRole('heading').textContent).toBe(title);
    expect(screen.getByRole('button', { name: approve })).toBeTruthy();
    expect(screen.getByRole('button', { name: refuse }).textContent).toBe('Recusar');
    expect(screen.getByText('Nada parte sem a sua aprovação.')).toBeTruthy();
  });

  it.each([
    ['gerar_artefato', 'approved', 'Gravação aprovada — o arquivo está entrando no caso.'],
    ['gerar_artefato', 'rejected', 'Gravação recusada — nenhum arquivo foi gravado.'],
    ['gerar_artefato', 'expired', 'A confirmação expirou — nenhum arquivo foi gravado.'],
    ['gerar_artefato', 'cancelled', 'Confirmação cancelada — nenhum arquivo foi gravado.'],
    ['criar_evento', 'approved', 'Criação aprovada — o evento está entrando na agenda.'],
    ['criar_evento', 'rejected', 'Criação recusada — nada foi criado.'],
    ['criar_evento', 'expired', 'A confirmação expirou — nada foi criado.'],
    ['criar_evento', 'cancelled', 'Confirmação cancelada — nada foi criado.'],
    ['enviar_email', 'approved', 'Envio aprovado — a mensagem está saindo.'],
    ['enviar_email', 'rejected', 'Envio recusado — nada foi enviado.'],
    ['enviar_email', 'expired', 'A confirmação expirou — nada foi enviado.'],
    ['enviar_email', 'cancelled', 'Confirmação cancelada — nada foi enviado.'],
    ['enviar_email', 'superseded', 'Confirmação encerrada.'],
  ])('%s %s: the status line replaces the buttons', (tool, status, line) => {
    show(tool, { status: status as Confirmation['status'] });
    expect(screen.getByText(line)).toBeTruthy();
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.queryByText('Nada parte sem a sua aprovação.')).toBeNull();
  });

  it.each<[string, string, Partial<ConfirmationSummary>, string[]]>([
    ['file without format, with a size', 'gerar_artefato', { sizeBytes: 12345 }, ['Arquivo: —', 'Formato: markdown · 12.345 bytes']],
    [
      'file with everything',
      'gerar_artefato',
      { filename: 'minuta.docx', format: 'docx', sizeBytes: 1234567, contentPreview: 'EXCELENTÍSSIMO' },
      ['Arquivo: minuta.docx', 'Formato: docx · 1.234.567 bytes', 'Conteúdo: EXCELENTÍSSIMO'],
    ],
    ['file without a size', 'gerar_artefato', { filename: 'a.md' }, ['Arquivo: a.md', 'Formato: markdown']],
    ['event with nothing', 'criar_evento', {}, ['Título: —', 'Quando: —']],
    ['event with only an end', 'criar_evento', { end: '2025-03-05T15:00:00' }, ['Título: —', 'Quando: 05/03/2025, 15:00']],
    [
      'event with an unparsable start',
      'criar_evento',
      { title: 'Audiência', start: 'amanhã cedo', end: '2025-03-05T15:00:00', attendees: ['Ana', 'Rui'], location: 'Fórum', descriptionPreview: 'Levar docs' },
      ['Título: Audiência', 'Quando: amanhã cedo — 05/03/2025, 15:00', 'Participantes: Ana, Rui', 'Local: Fórum', 'Descrição: Levar docs'],
    ],
    ['e-mail with nothing', 'enviar_email', {}, ['Para: —', 'Assunto: —']],
    [
      'e-mail with everything',
      'outra_ferramenta',
      { to: ['a@x.com', 'b@x.com'], cc: ['c@x.com'], subject: 'Prazo', bodyPreview: 'Prezados' },
      ['Para: a@x.com, b@x.com', 'Cc: c@x.com', 'Assunto: Prazo', 'Mensagem: Prezados'],
    ],
  ])('details: %s', (_case, tool, summary, rows) => {
    const { container } = show(tool, summary);
    expect(details(container)).toEqual(rows);
  });

  it.each([
    ['Aprovar envio', true],
    ['Recusar envio', false],
  ])('%s answers once until the store has answered', async (name, approved) => {
    let finish!: () => void;
    const { stores } = show('enviar_email');
    stores.actions.respondConfirmation.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    const button = screen.getByRole('button', { name }) as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    expect(stores.actions.respondConfirmation).toHaveBeenCalledTimes(1);
    expect(stores.actions.respondConfirmation).toHaveBeenCalledWith('t1', approved);
    expect(button.disabled).toBe(true);
    await act(async () => finish());
    expect(button.disabled).toBe(false);
  });

  it('shows why answering failed while the confirmation is pending again', () => {
    show('enviar_email', { error: 'Não foi possível responder agora.' });
    expect(screen.getByRole('alert').textContent).toBe('Não foi possível responder agora.');
    expect(screen.getByRole('button', { name: 'Aprovar envio' })).toBeTruthy();
  });

  it('shows nothing without a confirmation for the conversation', () => {
    const { container } = renderWithStores(<ConfirmationCard threadId="t1" />, makeTestStores());
    expect(container.textContent).toBe('');
  });
});

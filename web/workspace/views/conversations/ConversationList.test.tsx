import { cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { makeTestStores, renderWithStores } from '../../test-support/store-spies';
import type { Thread, WorkspaceFields } from '../../stores/workspace-types';
import { ConversationList } from './ConversationList';

afterEach(cleanup);

const thread = (id: string, title: string, updatedAt: number, createdAt = 1): Thread => ({
  id, title, caseId: 'case', createdAt, updatedAt, messages: [],
});

function show(workspace: Partial<WorkspaceFields>) {
  const stores = makeTestStores({ workspace });
  renderWithStores(<ConversationList />, stores);
  return stores;
}

describe('ConversationList', () => {
  it('says it is loading only while no conversation is known', () => {
    show({ threadsLoading: true });
    expect(screen.getByText('Carregando conversas…')).toBeTruthy();
    cleanup();
    show({ threadsLoading: true, threads: [thread('t1', 'Prazo', Date.now())] });
    expect(screen.queryByText('Carregando conversas…')).toBeNull();
    expect(screen.getByText('Prazo')).toBeTruthy();
  });

  it('invites the first question when there is no conversation', () => {
    show({});
    expect(screen.getByRole('heading', { name: 'Nenhuma conversa ainda' })).toBeTruthy();
    expect(
      screen.getByText('As conversas com o Ilvara ficam salvas aqui, com as fontes citadas. Pergunte na tela inicial para começar a primeira.'),
    ).toBeTruthy();
  });

  it('lists the conversations in store order with their last change, and opens the one pressed', () => {
    const today = new Date();
    today.setHours(9, 5, 0, 0);
    const neverUpdated = thread('t1', 'Prazo do recurso', 0, new Date(2024, 0, 2, 7, 3).getTime());
    const stores = show({ threads: [thread('t2', 'Contrato de locação', today.getTime()), neverUpdated] });
    const rows = within(screen.getByRole('list', { name: 'Conversas' })).getAllByRole('button');
    expect(rows.map((row) => row.textContent)).toEqual(['Contrato de locaçãoHoje às 09:05', 'Prazo do recurso02/01/2024 às 07:03']);
    fireEvent.click(rows[1]!);
    expect(stores.actions.openConversation).toHaveBeenCalledWith('t1');
  });
});

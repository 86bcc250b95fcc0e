import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeTestStores, renderWithStores } from '../stores/test-stores';
import type { Route } from '../stores/workspace-types';
import { ViewSwitch } from './ViewSwitch';

vi.mock('../views/composer/Composer', () => ({ Composer: () => <p>composer</p> }));
vi.mock('../views/conversations/ConversationList', () => ({ ConversationList: () => <p>conversation list</p> }));
vi.mock('../views/documents/DocumentsView', () => ({ DocumentsView: () => <p>documents view</p> }));
vi.mock('../views/meetings/MeetingsView', () => ({ MeetingsView: () => <p>meetings view</p> }));
vi.mock('../views/activity/ActivityView', () => ({ ActivityView: () => <p>activity view</p> }));
vi.mock('../views/agenda/AgendaView', () => ({ AgendaView: () => <p>agenda view</p> }));
vi.mock('../views/conversation/ConversationView', () => ({
  ConversationView: ({ threadId }: { threadId: string }) => <p>conversation {threadId}</p>,
}));

afterEach(cleanup);

const view = (id: string): Route => ({ kind: 'view', view: id });
const show = (route: Route) => renderWithStores(<ViewSwitch route={route} />, makeTestStores({ workspace: { route } }));
const frameTitle = () => screen.queryByRole('heading', { level: 1 })?.textContent ?? null;

describe('ViewSwitch', () => {
  it.each<[string, Route, string, string | null]>([
    ['home', view('home'), 'composer', null],
    ['an unknown view id', view('nowhere'), 'composer', null],
    ['a conversation', { kind: 'conversation', threadId: 't9' }, 'conversation t9', null],
    ['the conversation list', view('conversations'), 'conversation list', 'Conversas com IA'],
    ['documents', view('documents'), 'documents view', null],
    ['meetings', view('reunioes'), 'meetings view', 'Reuniões'],
    ['activity', view('activity'), 'activity view', 'Atividade'],
    ['agenda', view('agenda'), 'agenda view', 'Agenda'],
    ['call', view('call'), 'Call Intelligence chega com o próximo marco do piloto', null],
  ])('%s shows its view inside its frame', (_name, route, content, title) => {
    show(route);
    expect(screen.getByText(content)).toBeTruthy();
    expect(frameTitle()).toBe(title);
  });

  it('frames the call placeholder’s description too', () => {
    show(view('call'));
    expect(
      screen.getByText(
        'Transcrição local, resumo e itens de ação durante calls e audiências ainda não estão ativos — nenhum áudio é capturado ou transcrito hoje.',
      ),
    ).toBeTruthy();
  });

  it.each([
    ['cases', 'Meus casos', 'Casos do escritório, atualizados da fonte processual pela OAB do perfil'],
    ['processes', 'Processos', 'Consulta por número CNJ — provedor processual do escritório'],
    ['clients', 'Clientes', 'Pessoas físicas e jurídicas atendidas'],
    ['deadlines', 'Prazos', 'Prazos processuais do escritório'],
    ['memory', 'Memória do escritório', 'Conhecimento institucional indexado'],
    ['knowledge', 'Conhecimento', 'Grafo semântico do escritório: busca, revisão e publicação'],
    ['signatures', 'Assinaturas', 'Pedidos, acompanhamento e trilha de auditoria'],
    ['settings', 'Configurações', null],
  ])('"%s" is not built yet: its frame "%s" around the placeholder', (id, title, subtitle) => {
    show(view(id));
    expect(frameTitle()).toBe(title);
    if (subtitle !== null) expect(screen.getByText(subtitle)).toBeTruthy();
    expect(screen.getByRole('heading', { level: 2, name: 'Ainda não disponível' })).toBeTruthy();
    expect(screen.getByText('Esta área chega numa próxima versão do Norvalesk.')).toBeTruthy();
  });
});

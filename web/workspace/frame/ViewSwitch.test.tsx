import { cleanup, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeTestStores, renderWithStores } from '../test-support/store-spies';
import type { Route } from '../stores/workspace-types';
import { ViewSwitch } from './ViewSwitch';

vi.mock('../views/composer/Composer', () => ({ Composer: () => <p>composer</p> }));
vi.mock('../views/conversations/ConversationList', () => ({ ConversationList: () => <p>conversation list</p> }));
vi.mock('../views/documents/DocumentsView', () => ({ DocumentsView: () => <p>documents view</p> }));
vi.mock('../views/meetings/MeetingsView', () => ({ MeetingsView: () => <p>meetings view</p> }));
vi.mock('../views/activity/ActivityView', () => ({ ActivityView: () => <p>activity view</p> }));
vi.mock('../views/agenda/AgendaView', () => ({ AgendaView: () => <p>agenda view</p> }));
vi.mock('../views/cases/CasesView', () => ({ CasesView: () => <p>cases view</p> }));
vi.mock('../views/clients/ClientsView', () => ({ ClientsView: () => <p>clients view</p> }));
vi.mock('../views/processes/ProcessesView', () => ({ ProcessesView: () => <p>processes view</p> }));
vi.mock('../views/deadlines/DeadlinesView', () => ({ DeadlinesView: () => <p>deadlines view</p> }));
vi.mock('../views/settings/SettingsView', () => ({ SettingsView: () => <p>settings view</p> }));
vi.mock('../views/memory/MemoryView', () => ({ MemoryView: () => <p>memory view</p> }));
vi.mock('../views/knowledge/KnowledgeView', () => ({ KnowledgeView: () => <p>knowledge view</p> }));
vi.mock('../views/signatures/SignaturesView', () => ({ SignaturesView: () => <p>signatures view</p> }));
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
    ['cases', view('cases'), 'cases view', 'Meus casos'],
    ['clients', view('clients'), 'clients view', 'Clientes'],
    ['processes', view('processes'), 'processes view', 'Processos'],
    ['deadlines', view('deadlines'), 'deadlines view', 'Prazos'],
    ['settings', view('settings'), 'settings view', null],
    ['memory', view('memory'), 'memory view', 'Memória do escritório'],
    ['knowledge', view('knowledge'), 'knowledge view', 'Conhecimento'],
    ['signatures', view('signatures'), 'signatures view', 'Assinaturas'],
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

});

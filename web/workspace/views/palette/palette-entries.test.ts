import { describe, expect, it, vi } from 'vitest';
import type { SearchHit } from '../../../shared/api';
import { fixedEntries, foldText, hitEntries, matchingFixed } from './palette-entries';

const actions = () => ({ navigate: vi.fn(), newConversation: vi.fn(), toggleOverlay: vi.fn() });
const hit = (type: string, id: string, title = `t${id}`, snippet = ''): SearchHit => ({ type, id, title, snippet });

describe('foldText', () => {
  it.each([
    ['Início', 'inicio'],
    ['AGENDA', 'agenda'],
    ['Memória do escritório', 'memoria do escritorio'],
    ['ação çÃo', 'acao cao'],
  ])('%s → %s', (text, folded) => expect(foldText(text)).toBe(folded));
});

describe('fixed entries', () => {
  it('lists the destinations, then the actions, with Linux key hints', () => {
    expect(fixedEntries(actions()).map((entry) => [entry.id, entry.group, entry.label, entry.kbd])).toEqual([
      ['go-home', 'Ir para', 'Início', 'Ctrl 1'],
      ['go-cases', 'Ir para', 'Meus casos', undefined],
      ['go-processes', 'Ir para', 'Processos', undefined],
      ['go-documents', 'Ir para', 'Documentos', undefined],
      ['go-deadlines', 'Ir para', 'Prazos', undefined],
      ['go-agenda', 'Ir para', 'Agenda', undefined],
      ['action-new-chat', 'Ações', 'Nova conversa com o Ilvara', 'Ctrl N'],
      ['action-overlay', 'Ações', 'Ativar assistente discreto (overlay)', 'Ctrl Alt Espaço'],
    ]);
  });

  it('runs navigation, a new conversation and the overlay', () => {
    const spies = actions();
    const byId = new Map(fixedEntries(spies).map((entry) => [entry.id, entry]));
    byId.get('go-deadlines')!.run();
    expect(spies.navigate).toHaveBeenCalledWith({ kind: 'view', view: 'deadlines' });
    byId.get('action-new-chat')!.run();
    expect(spies.newConversation).toHaveBeenCalledTimes(1);
    byId.get('action-overlay')!.run();
    expect(spies.toggleOverlay).toHaveBeenCalledTimes(1);
  });

  it.each<[string, string[]]>([
    ['', ['go-home', 'go-cases', 'go-processes', 'go-documents', 'go-deadlines', 'go-agenda', 'action-new-chat', 'action-overlay']],
    ['   ', ['go-home', 'go-cases', 'go-processes', 'go-documents', 'go-deadlines', 'go-agenda', 'action-new-chat', 'action-overlay']],
    ['inicio', ['go-home']],
    ['AGENDA', ['go-agenda']],
    [' pra ', ['go-deadlines']],
    ['ess', ['go-processes']],
    ['o', ['go-home', 'go-cases', 'go-processes', 'go-documents', 'go-deadlines', 'action-new-chat', 'action-overlay']],
    ['xyz', []],
  ])('query "%s" keeps %j in order', (query, ids) => {
    expect(matchingFixed(fixedEntries(actions()), query).map((entry) => entry.id)).toEqual(ids);
  });
});

describe('hit entries', () => {
  it('groups by type in the fixed order, keeps the service order within a type and drops unknown types', () => {
    const hits = [hit('memory', 'm1'), hit('case', 'c1'), hit('folder', 'x'), hit('party', 'p1'), hit('case', 'c2'), hit('document', 'd1'), hit('process', 'r1')];
    expect(hitEntries(hits, actions()).map((entry) => [entry.id, entry.group])).toEqual([
      ['hit-case-c1', 'Caso'],
      ['hit-case-c2', 'Caso'],
      ['hit-process-r1', 'Processo'],
      ['hit-party-p1', 'Parte'],
      ['hit-document-d1', 'Documento'],
      ['hit-memory-m1', 'Memória'],
    ]);
  });

  it.each<[SearchHit, string, string | undefined]>([
    [hit('case', '1', 'Caso piloto', 'Autor x Réu'), 'Caso piloto', 'Autor x Réu'],
    [hit('case', '2', '', ''), 'case', undefined],
    [hit('memory', '3', '', 'Cliente prefere acordo.'), 'memory', 'Cliente prefere acordo.'],
  ])('label and detail of %j', (searchHit, label, detail) => {
    const [entry] = hitEntries([searchHit], actions());
    expect([entry!.label, entry!.detail]).toEqual([label, detail]);
  });

  it.each([
    ['case', 'cases'],
    ['process', 'processes'],
    ['party', 'clients'],
    ['document', 'documents'],
    ['memory', 'memory'],
  ])('a %s hit opens the view %s', (type, view) => {
    const spies = actions();
    hitEntries([hit(type, '1')], spies)[0]!.run();
    expect(spies.navigate).toHaveBeenCalledWith({ kind: 'view', view });
  });
});

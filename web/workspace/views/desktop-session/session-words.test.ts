import { describe, expect, it } from 'vitest';
import type { LedgerEntry } from '../../stores/desktop-session-types';
import { actionLabel, clockTime, decisionWord, entryDescription, ledgerStateWord, toolClassWord } from './session-words';

describe('the monitor words', () => {
  it.each([
    ['mouse.click', 'Clicou'],
    ['computer__mouse_click', 'Clicou'],
    ['computer__session_start', 'Pediu autorização'],
    ['session_snapshot', 'Viu as janelas do computador'],
    ['ferramenta_nova', 'ferramenta_nova'],
    ['toString', 'toString'],
  ])('the tool %s is labelled %s', (tool, label) => expect(actionLabel(tool)).toBe(label));

  it.each<[Partial<LedgerEntry>, string]>([
    [{ tool: 'session.decision', state: 'ok', parameters: { approved: true } }, 'Aprovou a sessão'],
    [{ tool: 'session.decision', state: 'error', parameters: { approved: true } }, 'Tentou aprovar a sessão'],
    [{ tool: 'session.decision', state: 'ok', parameters: { approved: false } }, 'Recusou a sessão'],
    [{ tool: 'session.decision', state: 'error', parameters: { approved: false } }, 'Tentou recusar a sessão'],
    [{ tool: 'session.control', state: 'ok', parameters: { action: 'takeover' } }, 'Assumiu o controle'],
    [{ tool: 'session.control', state: 'ok', parameters: { action: 'rewind' } }, 'Usou um controle da sessão'],
    [{ tool: 'keyboard.type', state: 'ok' }, 'Digitou texto'],
  ])('the entry %o reads %s', (entry, text) => expect(entryDescription({ tool: '', state: '', ...entry })).toBe(text));

  it.each([
    [ledgerStateWord('parked'), 'aguardando decisão'],
    [ledgerStateWord('queued'), 'queued'],
    [decisionWord('expired'), 'expirou sem resposta'],
    [decisionWord('other'), 'other'],
    [toolClassWord('external_effect'), 'ação'],
    [toolClassWord(null), 'leitura'],
  ])('%s', (word, expected) => expect(word).toBe(expected));

  it('times show as two-digit hours and minutes, or a dash', () => {
    expect(clockTime(new Date(2026, 0, 5, 9, 5).toISOString())).toBe('09:05');
    expect([clockTime(null), clockTime('amanhã')]).toEqual(['—', '—']);
  });
});

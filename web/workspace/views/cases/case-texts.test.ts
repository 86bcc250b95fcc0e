import { describe, expect, it } from 'vitest';
import type { CaseDetail } from '../../../shared/api';
import { caseFactsLine, casesCountLabel, courtLine, oabImportText, partyLine, storedMovementsNote } from './case-texts';

type Party = NonNullable<CaseDetail['process']>['parties'][number];
const party = (fields: Partial<Party>): Party => ({ id: 'p', name: 'Maria', document: null, personType: null, roles: [], lawyers: [], ...fields });

describe('party lines', () => {
  it.each<[string, Partial<Party>, string]>([
    ['no roles', {}, 'Maria · Papel não informado pela fonte'],
    ['a role without a label shows its type', { roles: [{ type: 'ASSISTENTE', label: null, pole: 'ATIVO' }] }, 'Maria · ASSISTENTE (Polo ativo)'],
    ['a role without a pole has no parentheses', { roles: [{ type: 'PARTE', label: 'Autora', pole: null }] }, 'Maria · Autora'],
    [
      'document, person type, roles and lawyers',
      {
        document: '123.456.789-00',
        personType: 'JURIDICA',
        roles: [{ type: 'PARTE', label: 'Ré', pole: 'PASSIVO' }, { type: 'PARTE', label: 'Terceira', pole: 'NEUTRO' }],
        lawyers: ['Ana', 'Bia'],
      },
      'Maria · 123.456.789-00 · Pessoa jurídica · Ré (Polo passivo), Terceira (NEUTRO) — representado por Ana, Bia',
    ],
    ['an unknown person type as it stands', { personType: 'ESPOLIO' }, 'Maria · ESPOLIO · Papel não informado pela fonte'],
  ])('%s', (_case, fields, line) => {
    expect(partyLine(party(fields))).toBe(line);
  });
});

describe('case lines', () => {
  it.each<[number, number, string]>([
    [1, 1, 'Atualização concluída — 1 novo caso, 1 já estava no Norvalesk.'],
    [2, 2, 'Atualização concluída — 2 novos casos, 2 já estavam no Norvalesk.'],
    [0, 0, 'Atualização concluída — 0 novos casos, 0 já estavam no Norvalesk.'],
  ])('import of %i new and %i present', (imported, updated, text) => {
    expect(oabImportText({ imported, updated, truncated: false })).toBe(text);
  });

  it.each<[number, number, boolean, string]>([
    [1, 1, false, '1 caso no Norvalesk'],
    [3, 3, false, '3 casos no Norvalesk'],
    [1, 3, true, '1 de 3 casos no Norvalesk'],
    [0, 1, true, '0 de 1 caso no Norvalesk'],
  ])('%i passing of %i (filtered %s)', (passing, total, filtered, label) => {
    expect(casesCountLabel(passing, total, filtered)).toBe(label);
  });

  it('leaves out what the source did not give', () => {
    expect(courtLine({ court: null, courtUnit: null, state: null })).toBe('—');
    const bare = { court: null, courtUnit: null, state: null, lastMovementDate: null, movementCount: null, partiesCount: 0, movementsStored: 0 };
    expect(caseFactsLine(bare, null)).toBe('Última movimentação: —');
    expect(caseFactsLine({ ...bare, partiesCount: 1, movementsStored: 1 }, -2)).toBe('Última movimentação: — · 1 parte · 1 guardadas · Prazo: venceu há 2 dia(s)');
  });

  it.each<[number, number | null, string | null]>([
    [3, 10, 'Guardadas: 3 de 10 que a fonte declara — a primeira consulta traz as mais recentes, não a história inteira.'],
    [10, 10, null],
    [3, null, null],
  ])('%i stored of %s declared', (movementsStored, movementCount, note) => {
    expect(storedMovementsNote({ parties: [], movements: [], movementsStored, movementCount })).toBe(note);
  });
});

import { describe, expect, it } from 'vitest';
import type { Deadline } from '../../../shared/api';
import { analysisLine, correctionValue, daysLeftText, lengthText, urgencyGroups } from './deadline-texts';

const deadline = (id: string, fields: Partial<Deadline> = {}): Deadline => ({
  id,
  caseId: 'c',
  caseTitle: null,
  cnj: '00008323520184013202',
  description: 'Prazo',
  movementDate: null,
  days: 15,
  businessDays: true,
  dueDate: '2025-03-01',
  daysRemaining: 3,
  state: 'detectado',
  createdAt: '2025-01-01T00:00:00Z',
  ...fields,
});

describe('urgency groups', () => {
  it('splits at 7 days, keeps the service order and leaves empty groups out', () => {
    const groups = urgencyGroups([
      deadline('eight', { daysRemaining: 8 }),
      deadline('seven', { daysRemaining: 7 }),
      deadline('none', { daysRemaining: null }),
      deadline('overdue', { daysRemaining: -3, state: 'descartado' }),
    ]);
    expect(groups.map((group) => [group.title, group.items.map((item) => item.id)])).toEqual([
      ['Urgentes', ['seven', 'overdue']],
      ['Não urgentes', ['eight']],
      ['Sem prazo declarado', ['none']],
    ]);
    expect(urgencyGroups([deadline('far', { daysRemaining: 30 })]).map((group) => group.title)).toEqual(['Não urgentes']);
  });
});

describe('days texts', () => {
  it.each<[Partial<Deadline>, string]>([
    [{ daysRemaining: 0 }, 'vence hoje'],
    [{ daysRemaining: -3 }, 'venceu há 3 dia(s)'],
    [{ daysRemaining: 4 }, 'faltam 4 dia(s)'],
    [{ daysRemaining: 4, dueDate: null }, '15 dias úteis'],
    [{ daysRemaining: null, days: 15, businessDays: true }, '15 dias úteis'],
    [{ daysRemaining: null, days: 10, businessDays: false }, '10 dias'],
    [{ daysRemaining: null, days: null }, 'sem número'],
  ])('%o → %s', (fields, text) => {
    const item = deadline('d', fields);
    expect(daysLeftText(item) || lengthText(item)).toBe(text);
  });
});

describe('correction field', () => {
  it.each<[string, { valid: boolean; days: number | null }]>([
    ['1', { valid: true, days: 1 }],
    ['3650', { valid: true, days: 3650 }],
    [' 20 ', { valid: true, days: 20 }],
    ['', { valid: true, days: null }],
    ['   ', { valid: true, days: null }],
    ['0', { valid: false, days: null }],
    ['3651', { valid: false, days: null }],
    ['2.5', { valid: false, days: null }],
    ['15 dias', { valid: false, days: null }],
    ['-4', { valid: false, days: null }],
    ['1e2', { valid: false, days: null }],
    ['quinze', { valid: false, days: null }],
  ])('"%s"', (text, value) => {
    expect(correctionValue(text)).toEqual(value);
  });
});

describe('analysis line', () => {
  const run = { running: true, analyzed: 3, total: 10, failed: 0, detected: 2, finishedAt: null };
  it.each<[string, Parameters<typeof analysisLine>[0], string | null]>([
    ['nothing started', null, null],
    ['running', run, 'Analisando a base: 3/10 processos consultados — 2 prazos encontrados até agora. Pode levar alguns minutos; pode fechar esta tela sem medo, a análise continua do lado do servidor.'],
    ['running with failures', { ...run, failed: 1 }, 'Analisando a base: 3/10 processos consultados, 1 falharam — 2 prazos encontrados até agora. Pode levar alguns minutos; pode fechar esta tela sem medo, a análise continua do lado do servidor.'],
    ['finished', { ...run, running: false, analyzed: 10, finishedAt: '2025-01-01T00:00:00Z' }, 'Análise concluída: 10/10 processos lidos, 2 prazos novos.'],
    ['stopped without an end', { ...run, running: false }, null],
  ])('%s', (_case, analysis, line) => {
    expect(analysisLine(analysis)).toBe(line);
  });
});

import { describe, expect, it } from 'vitest';
import { durationLabel, nearestDuration, readCount, splitDomains, windowLabel } from './approval-form';

describe('the approval form', () => {
  it.each([
    [60000, 60000],
    [600000, 300000], // a tie between 5 and 15 minutes goes to the shorter
    [2400000, 1800000],
    [10, 60000],
    [9_000_000, 3600000],
  ])('a proposed duration of %i ms preselects %i ms', (proposed, chosen) => {
    expect(nearestDuration(proposed)).toBe(chosen);
  });

  it.each([
    [60000, '1 minuto'],
    [300000, '5 minutos'],
    [3600000, '60 minutos'],
  ])('%i ms reads %s', (ms, label) => expect(durationLabel(ms)).toBe(label));

  it.each<[string, number | null]>([
    ['0', null],
    ['2.5', null],
    ['', null],
    ['-3', null],
    ['1e2', null],
    ['100', 100],
    ['150', 150],
    [' 7 ', 7],
  ])('the number field %j reads %s', (text, value) => expect(readCount(text)).toBe(value));

  it('domains split at commas and line breaks, empty pieces dropped', () => {
    expect(splitDomains('pje.trf1.jus.br, esaj.tjsp.jus.br\ntrt2.jus.br,')).toEqual(['pje.trf1.jus.br', 'esaj.tjsp.jus.br', 'trt2.jus.br']);
    expect(splitDomains('  ')).toEqual([]);
  });

  it.each([
    [{ app: ' Firefox ', title: ' PJe ' }, 'Firefox — PJe'],
    [{ app: '', title: 'Petição' }, 'Janela — Petição'],
    [{ app: 'Terminal', title: '  ' }, 'Terminal'],
  ])('the window %o is labelled %s', (window, label) => {
    expect(windowLabel({ window_id: 1, available: true, ...window })).toBe(label);
  });
});

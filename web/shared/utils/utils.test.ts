import { describe, expect, it } from 'vitest';
import { cnjCheckDigits, formatCnj, isValidCnj, normalizeCnj } from './cnj';
import { daysRemainingText, formatIsoDate, formatOab, nameInitials, poleText } from './texts';

// A real-shaped number: 0000832-35.2018.4.01.3202
const VALID = '00008323520184013202';

describe('CNJ numbers', () => {
  it.each<[string, string | null]>([
    ['0000832-35.2018.4.01.3202', VALID],
    [` ${VALID} `, VALID],
    ['0000832-35.2018.4.01.320', null],
    [`${VALID}1`, null],
    ['', null],
  ])('normalizeCnj(%j) = %j', (text, digits) => {
    expect(normalizeCnj(text)).toBe(digits);
  });

  it.each<[string, boolean]>([
    [VALID, true],
    ['0000832-35.2018.4.01.3202', true],
    ['0000832-36.2018.4.01.3202', false],
    ['0000832-34.2018.4.01.3202', false],
    ['0000832352018401320', false],
    ['000083235201840132021', false],
    ['abc', false],
  ])('isValidCnj(%j) = %s', (text, valid) => {
    expect(isValidCnj(text)).toBe(valid);
  });

  it('check digits follow ISO 7064 MOD 97-10 over the other 18 digits, beyond 2^53', () => {
    expect(cnjCheckDigits(VALID)).toBe(35);
    // 9999999-??.9999.9.99.9999: an 18-digit integer that doubles cannot hold exactly.
    const big = `9999999${'00'}99999999999`;
    const expected = Number(98n - ((BigInt('999999999999999999') * 100n) % 97n));
    expect(cnjCheckDigits(big)).toBe(expected);
    expect(isValidCnj(`9999999${String(expected).padStart(2, '0')}99999999999`)).toBe(true);
  });

  it('formatCnj lays the digits out as NNNNNNN-DD.AAAA.J.TR.OOOO', () => {
    expect(formatCnj(VALID)).toBe('0000832-35.2018.4.01.3202');
  });
});

describe('texts', () => {
  it.each<[string | null, string]>([
    [null, '—'],
    ['2024-03-07', '07/03/2024'],
    ['2024-13-45', '45/13/2024'],
    ['2024-03-07T10:00:00Z', '2024-03-07T10:00:00Z'],
    ['7/3/2024', '7/3/2024'],
  ])('formatIsoDate(%j) = %j', (date, text) => {
    expect(formatIsoDate(date)).toBe(text);
  });

  it.each<[number | null, string | null]>([
    [null, null],
    [-1, 'venceu há 1 dia(s)'],
    [-12, 'venceu há 12 dia(s)'],
    [0, 'vence hoje'],
    [3, 'faltam 3 dia(s)'],
  ])('daysRemainingText(%j) = %j', (days, text) => {
    expect(daysRemainingText(days)).toBe(text);
  });

  it.each<[string, string]>([
    ['ATIVO', 'polo ativo'],
    ['PASSIVO', 'polo passivo'],
    ['TERCEIRO INTERESSADO', 'terceiro interessado'],
    ['ativo', 'ativo'],
  ])('poleText(%j) = %j', (pole, text) => {
    expect(poleText(pole)).toBe(text);
  });

  it.each<[string, string]>([
    ['Ana', 'A'],
    ['  maria  das dores lima', 'MD'],
    ['', ''],
    ['   ', ''],
    ['élida\tsouza', 'ÉS'],
  ])('nameInitials(%j) = %j', (name, initials) => {
    expect(nameInitials(name)).toBe(initials);
  });

  it('formatOab joins number and state with a slash', () => {
    expect(formatOab({ number: '123456', state: 'SP' })).toBe('123456/SP');
  });
});

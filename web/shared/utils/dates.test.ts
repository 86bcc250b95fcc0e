const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, describe, expect, it } from 'vitest';
import { dayMonthYear } from './dates';

afterAll(() => {
  process.env.TZ = previousZone;
});

describe('pt-BR dates', () => {
  it.each<[string | null, string]>([
    [null, '—'],
    ['ontem', 'ontem'],
    ['2024-03-02T02:00:00Z', '01/03/2024'],
    ['2024-12-25T15:00:00Z', '25/12/2024'],
  ])('date %s reads "%s"', (value, text) => expect(dayMonthYear(value)).toBe(text));
});

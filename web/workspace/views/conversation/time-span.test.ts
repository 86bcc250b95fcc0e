import { describe, expect, it } from 'vitest';
import { timeSpanText } from './time-span';

// Local times without an offset read the same in every time zone.
describe('timeSpanText', () => {
  it.each<[string, string | undefined, string | undefined, string]>([
    ['neither', undefined, undefined, '—'],
    ['both empty', '', '', '—'],
    ['only the start', '2025-03-05T14:30:00', undefined, '05/03/2025, 14:30'],
    ['only the end', undefined, '2025-03-05T15:00:00', '05/03/2025, 15:00'],
    ['both', '2025-03-05T14:30:00', '2025-03-05T15:00:00', '05/03/2025, 14:30 — 05/03/2025, 15:00'],
    ['an unparsable start', 'amanhã às 10h', '2025-03-05T15:00:00', 'amanhã às 10h — 05/03/2025, 15:00'],
    ['a number the engine would take for a year', '12', undefined, '12'],
    ['an ISO-looking impossible date', '2025-13-45T99:00', undefined, '2025-13-45T99:00'],
  ])('%s', (_case, start, end, expected) => {
    expect(timeSpanText(start, end)).toBe(expected);
  });

  it('shows an instant with an offset as a local date and time', () => {
    expect(timeSpanText('2025-03-05T17:30:00Z')).toMatch(/^\d{2}\/0[34]\/2025, \d{2}:30$/);
  });
});

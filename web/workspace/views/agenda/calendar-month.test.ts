const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, describe, expect, it } from 'vitest';
import { addMonths, dayFromKey, dayKey, gridDays, gridWindow, longDate, monthOf, monthTitle } from './calendar-month';

afterAll(() => {
  process.env.TZ = previousZone;
});

describe('gridDays', () => {
  it.each([
    // March 2025 starts on a Saturday; June 2025 on a Sunday; February 2026 fills exactly four weeks.
    [new Date(2025, 2, 15), '2025-02-23', '2025-04-05'],
    [new Date(2025, 5, 1), '2025-06-01', '2025-07-12'],
    [new Date(2026, 1, 28, 23, 59), '2026-02-01', '2026-03-14'],
    [new Date(2024, 11, 31), '2024-12-01', '2025-01-11'],
    // The 2018 clock change skipped the midnight of 4 November: still one cell per day.
    [new Date(2018, 10, 10), '2018-10-28', '2018-12-08'],
  ])('the grid of %s runs from %s to %s, 42 consecutive days from a Sunday', (month, first, last) => {
    const days = gridDays(month);
    const keys = days.map(dayKey);
    expect(keys.length).toBe(42);
    expect([keys[0], keys[41]]).toEqual([first, last]);
    expect(days[0]!.getDay()).toBe(0);
    expect(new Set(keys).size).toBe(42);
    for (let index = 1; index < 42; index += 1) {
      expect(Math.round((dayFromKey(keys[index]!).getTime() - dayFromKey(keys[index - 1]!).getTime()) / 3_600_000 / 24)).toBe(1);
    }
  });
});

describe('gridWindow', () => {
  it.each([
    [new Date(2025, 2, 1), '2025-02-23T03:00:00.000Z', '2025-04-06T03:00:00.000Z'],
    [new Date(2024, 11, 20), '2024-12-01T03:00:00.000Z', '2025-01-12T03:00:00.000Z'],
    [new Date(2018, 10, 1), '2018-10-28T03:00:00.000Z', '2018-12-09T02:00:00.000Z'],
  ])('the window of %s is [%s, %s)', (month, timeMin, timeMax) => {
    expect(gridWindow(month)).toEqual({ timeMin, timeMax });
  });
});

describe('months', () => {
  it.each<[Date, number, string]>([
    [new Date(2025, 2, 31, 22), 0, '2025-03-01'],
    [new Date(2025, 0, 31), 1, '2025-02-01'],
    [new Date(2025, 0, 15), -1, '2024-12-01'],
    [new Date(2025, 11, 15), 1, '2026-01-01'],
  ])('%s moved by %i months is %s', (date, count, first) => {
    expect(dayKey(addMonths(monthOf(date), count))).toBe(first);
  });

  it.each([
    [new Date(2025, 2, 1), 'Março de 2025'],
    [new Date(2026, 0, 1), 'Janeiro de 2026'],
    [new Date(2024, 1, 1), 'Fevereiro de 2024'],
  ])('the title of %s is %s', (month, title) => expect(monthTitle(month)).toBe(title));

  it.each([
    [new Date(2025, 2, 1), false, 'sábado, 1 de março'],
    [new Date(2025, 1, 23), true, 'Domingo, 23 de fevereiro'],
  ])('the long date of %s (capital %s) is %s', (date, capital, text) => expect(longDate(date, { capital })).toBe(text));

  it.each([
    ['2025-03-09', new Date(2025, 2, 9)],
    ['2024-02-29', new Date(2024, 1, 29)],
  ])('%s is the local midnight %s', (key, date) => expect(dayFromKey(key).getTime()).toBe(date.getTime()));
});

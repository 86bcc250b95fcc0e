import { describe, expect, it } from 'vitest';
import { lastChangeOf, lastChangeText } from './last-change-text';

// Local calendar times, so the table reads the same in every time zone.
const at = (year: number, month: number, day: number, hours: number, minutes: number) =>
  new Date(year, month - 1, day, hours, minutes).getTime();
const NOW = at(2025, 3, 14, 18, 30);

describe('lastChangeText', () => {
  it.each([
    ['today at 09:05', at(2025, 3, 14, 9, 5), 'Hoje às 09:05'],
    ['today just after midnight', at(2025, 3, 14, 0, 0), 'Hoje às 00:00'],
    ['yesterday at 09:05', at(2025, 3, 13, 9, 5), '13/03/2025 às 09:05'],
    ['yesterday just before midnight', at(2025, 3, 13, 23, 59), '13/03/2025 às 23:59'],
    ['the same day of another month', at(2025, 2, 14, 18, 30), '14/02/2025 às 18:30'],
    ['the same day of another year', at(2024, 3, 14, 7, 0), '14/03/2024 às 07:00'],
    ['later than now on another day', at(2025, 3, 15, 8, 1), '15/03/2025 às 08:01'],
  ])('%s', (_case, time, expected) => {
    expect(lastChangeText(time, NOW)).toBe(expected);
  });
});

describe('lastChangeOf', () => {
  it.each([
    [{ updatedAt: 20, createdAt: 10 }, 20],
    [{ updatedAt: 0, createdAt: 10 }, 10],
    [{ updatedAt: Number.NaN, createdAt: 10 }, 10],
  ])('%j → %d', (thread, expected) => {
    expect(lastChangeOf(thread)).toBe(expected);
  });
});

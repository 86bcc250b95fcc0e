import { describe, expect, it } from 'vitest';
import { documentDateText, documentTime } from './document-date';

// Local noon, so the day is the same in every time zone the tests run in.
const localNoon = (year: number, month: number, day: number) => new Date(year, month - 1, day, 12).toISOString();

describe('documentDateText', () => {
  it.each([
    ['acquired on 5 March 2025', localNoon(2025, 3, 5), localNoon(2024, 1, 1), '05 mar 2025'],
    ['created on 1 December 2024', null, localNoon(2024, 12, 1), '01 dez 2024'],
    ['acquired on 31 May 2023', localNoon(2023, 5, 31), 'not a date', '31 mai 2023'],
    ['an unreadable acquisition time', 'ontem', localNoon(2024, 1, 1), '—'],
    ['an unreadable creation time', null, '', '—'],
  ])('%s', (_case, acquiredAt, createdAt, text) => {
    expect(documentDateText({ acquiredAt, createdAt })).toBe(text);
  });
});

describe('documentTime', () => {
  it('prefers the acquisition time over the creation time', () => {
    expect(documentTime({ acquiredAt: '2025-01-02T00:00:00Z', createdAt: '2025-06-01T00:00:00Z' })).toBe(
      Date.UTC(2025, 0, 2),
    );
  });
});

const previousZone = process.env.TZ;
process.env.TZ = 'America/Sao_Paulo';

import { afterAll, describe, expect, it } from 'vitest';
import type { CalendarEvent } from '../../../shared/api';
import { cellLine, eventDay, eventsByDay, httpsAddress, providerLabel, sortDayEvents, timeLine } from './calendar-events';

afterAll(() => {
  process.env.TZ = previousZone;
});

const event = (id: string, fields: Partial<CalendarEvent> = {}): CalendarEvent => ({
  id, title: id, start: '2025-03-10T12:00:00Z', end: '2025-03-10T13:00:00Z', all_day: false,
  location: null, attendees: [], description_preview: null, web_link: null, ...fields,
});

describe('eventDay', () => {
  it.each<[Partial<CalendarEvent>, string | null]>([
    [{ start: '2025-03-10T12:00:00Z' }, '2025-03-10'],
    // 01:30 UTC is still the evening before in São Paulo.
    [{ start: '2025-03-11T01:30:00Z' }, '2025-03-10'],
    [{ start: '2025-03-10T23:30:00-03:00' }, '2025-03-10'],
    [{ start: '2025-03-10', all_day: true }, '2025-03-10'],
    [{ start: '2025-03-10T00:00:00Z', all_day: true }, '2025-03-10'],
    [{ start: 'amanhã' }, null],
    [{ start: '' }, null],
  ])('%j lands on %s', (fields, day) => expect(eventDay(event('e', fields))).toBe(day));
});

describe('sortDayEvents', () => {
  it('puts all-day events first, then orders by the instant, not the text', () => {
    const events = [
      event('eleven-utc', { start: '2025-03-10T11:00:00Z' }),
      event('nine-local', { start: '2025-03-10T09:00:00-03:00' }),
      event('day-b', { start: '2025-03-10', all_day: true }),
      event('seven-local', { start: '2025-03-10T10:00:00Z' }),
      event('day-a', { start: '2025-03-09', all_day: true }),
    ];
    expect(sortDayEvents(events).map((item) => item.id)).toEqual(['day-a', 'day-b', 'seven-local', 'eleven-utc', 'nine-local']);
    expect(events[0]!.id).toBe('eleven-utc');
  });
});

describe('eventsByDay', () => {
  it('places each event on its local day, sorted, and skips timed events without a date', () => {
    const days = eventsByDay([
      event('late', { start: '2025-03-10T20:00:00Z' }),
      event('broken', { start: 'xx' }),
      event('whole', { start: '2025-03-10', end: '2025-03-10', all_day: true }),
      event('night', { start: '2025-03-11T02:00:00Z' }),
      event('next', { start: '2025-03-11T12:00:00Z' }),
    ]);
    expect(Object.fromEntries([...days].map(([day, list]) => [day, list.map((item) => item.id)]))).toEqual({
      '2025-03-10': ['whole', 'late', 'night'],
      '2025-03-11': ['next'],
    });
  });
});

describe('time lines', () => {
  it.each<[Partial<CalendarEvent>, string, string]>([
    [{ start: '2025-03-10T12:05:00Z', end: '2025-03-10T13:30:00Z', title: 'Audiência' }, '09:05 Audiência', '09:05 – 10:30'],
    [{ start: '2025-03-10', end: '2025-03-10', all_day: true, title: '' }, 'Dia todo (Sem título)', 'Dia todo'],
    [{ start: '2025-03-10', end: '2025-03-12', all_day: true }, 'Dia todo e', 'Dia todo · 10 de mar. – 12 de mar.'],
    [{ start: '2025-03-10', end: 'fim', all_day: true }, 'Dia todo e', 'Dia todo · 10 de mar. – fim'],
    [{ start: '2025-12-31T23:00:00-03:00', end: '2026-01-01T01:00:00-03:00' }, '23:00 e', '23:00 – 01:00'],
    [{ start: '2025-03-10T12:00:00Z', end: 'depois' }, '09:00 e', '09:00 – depois'],
  ])('%j reads "%s" in the cell and "%s" in the panel', (fields, cell, panel) => {
    expect([cellLine(event('e', fields)), timeLine(event('e', fields))]).toEqual([cell, panel]);
  });
});

describe('links', () => {
  it.each<[string | null, string]>([
    ['google', 'Google'],
    ['microsoft', 'Outlook'],
    ['imap', 'calendário'],
    [null, 'calendário'],
  ])('provider %s reads %s', (provider, label) => expect(providerLabel(provider)).toBe(label));

  it.each<[string | null, string | null]>([
    ['https://calendar.google.com/event?eid=1', 'https://calendar.google.com/event?eid=1'],
    ['http://calendar.example.com/1', null],
    ['javascript:alert(1)', null],
    ['/relative/event', null],
    ['', null],
    [null, null],
  ])('web link %s opens %s', (link, opened) => expect(httpsAddress(link)).toBe(opened));
});

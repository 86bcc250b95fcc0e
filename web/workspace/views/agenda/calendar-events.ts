// Where calendar events go in the grid, in which order, and how their times read.
import type { CalendarEvent } from '../../../shared/api';
import { DATE_STYLE, formatPtBr } from '../../../shared/utils';
import { dayKey } from './calendar-month';

export const CELL_EVENTS = 3;

const SHORT_DAY = { day: '2-digit', month: 'short' } as const;

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The local day an event belongs to; null when a timed event's start is not a date. */
export function eventDay(event: Pick<CalendarEvent, 'start' | 'all_day'>): string | null {
  if (event.all_day) return event.start.slice(0, 10);
  const instant = Date.parse(event.start);
  return Number.isNaN(instant) ? null : dayKey(new Date(instant));
}

interface Keyed {
  event: CalendarEvent;
  instant: number;
}

// All-day events first, then by the instant each starts (texts with different offsets compare wrongly).
function compareKeyed(a: Keyed, b: Keyed): number {
  if (a.event.all_day !== b.event.all_day) return a.event.all_day ? -1 : 1;
  const difference = a.instant - b.instant;
  return Number.isNaN(difference) ? a.event.start.localeCompare(b.event.start) : difference;
}

// Each start is parsed once, not at every comparison.
function sortKeyed(list: Keyed[]): CalendarEvent[] {
  return list.sort(compareKeyed).map((item) => item.event);
}

export function sortDayEvents(events: CalendarEvent[]): CalendarEvent[] {
  return sortKeyed(events.map((event) => ({ event, instant: Date.parse(event.start) })));
}

/** Every placed event by its local day, each day sorted. */
export function eventsByDay(events: CalendarEvent[]): Map<string, CalendarEvent[]> {
  const keyed = new Map<string, Keyed[]>();
  for (const event of events) {
    const day = eventDay(event);
    if (day === null) continue;
    const item = { event, instant: Date.parse(event.start) };
    const list = keyed.get(day);
    if (list === undefined) keyed.set(day, [item]);
    else list.push(item);
  }
  return new Map([...keyed].map(([day, list]) => [day, sortKeyed(list)]));
}

function clockTime(text: string): string {
  const instant = Date.parse(text);
  return Number.isNaN(instant) ? text : formatPtBr(instant, DATE_STYLE.hourMinute);
}

function shortDate(text: string): string {
  const date = DATE_ONLY.exec(text);
  if (date !== null) return formatPtBr(new Date(Number(date[1]), Number(date[2]) - 1, Number(date[3])), SHORT_DAY);
  const instant = Date.parse(text);
  return Number.isNaN(instant) ? text : formatPtBr(instant, SHORT_DAY);
}

export const eventTitle = (event: Pick<CalendarEvent, 'title'>) => (event.title === '' ? '(Sem título)' : event.title);

/** A grid cell's line: "Dia todo" or the local start time, then the title. */
export function cellLine(event: CalendarEvent): string {
  return `${event.all_day ? 'Dia todo' : clockTime(event.start)} ${eventTitle(event)}`;
}

/** The day panel's time line of an event. */
export function timeLine(event: CalendarEvent): string {
  if (!event.all_day) return `${clockTime(event.start)} – ${clockTime(event.end)}`;
  if (event.start === event.end) return 'Dia todo';
  return `Dia todo · ${shortDate(event.start)} – ${shortDate(event.end)}`;
}

export function providerLabel(provider: string | null): string {
  if (provider === 'google') return 'Google';
  if (provider === 'microsoft') return 'Outlook';
  return 'calendário';
}

/** Only https addresses are opened; anything else gets no link. */
export function httpsAddress(text: string | null): string | null {
  if (text === null || text === '') return null;
  try {
    return new URL(text).protocol === 'https:' ? text : null;
  } catch {
    return null;
  }
}

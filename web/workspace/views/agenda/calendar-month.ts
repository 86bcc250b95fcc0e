// The month grid's days and the time window it asks the service for, all in local time.
import { formatPtBr } from '../../../shared/utils';

export const GRID_DAYS = 42;
export const WEEKDAYS = ['dom', 'seg', 'ter', 'qua', 'qui', 'sex', 'sáb'] as const;

const two = (value: number) => String(value).padStart(2, '0');

/** The local date of an instant as year-month-day, e.g. "2025-03-01". */
export function dayKey(date: Date): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

export function monthOf(date: Date): Date {
  return new Date(date.getFullYear(), date.getMonth(), 1);
}

export function addMonths(month: Date, count: number): Date {
  return new Date(month.getFullYear(), month.getMonth() + count, 1);
}

// Built from calendar fields, so a day change across a clock shift stays one day.
function gridDay(month: Date, index: number): Date {
  return new Date(month.getFullYear(), month.getMonth(), 1 - month.getDay() + index);
}

/** The 42 local midnights from the Sunday on or before the month's first day. */
export function gridDays(month: Date): Date[] {
  const first = monthOf(month);
  return Array.from({ length: GRID_DAYS }, (_, index) => gridDay(first, index));
}

/** The grid's window as UTC ISO texts: its first local midnight up to the one after its last day. */
export function gridWindow(month: Date): { timeMin: string; timeMax: string } {
  const first = monthOf(month);
  return { timeMin: gridDay(first, 0).toISOString(), timeMax: gridDay(first, GRID_DAYS).toISOString() };
}

const capitalised = (text: string) => text.charAt(0).toLocaleUpperCase('pt-BR') + text.slice(1);

/** "Março de 2025". */
export function monthTitle(month: Date): string {
  return capitalised(formatPtBr(month, { month: 'long', year: 'numeric' }));
}

/** "sábado, 1 de março"; the day panel shows it capitalised. */
export function longDate(date: Date, { capital = false } = {}): string {
  const text = formatPtBr(date, { weekday: 'long', day: 'numeric', month: 'long' });
  return capital ? capitalised(text) : text;
}

/** A local day text back to its local midnight. */
export function dayFromKey(key: string): Date {
  const [year, month, day] = key.split('-').map(Number);
  return new Date(year!, month! - 1, day!);
}

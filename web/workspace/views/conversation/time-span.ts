// The "Quando:" line of an event confirmation.
import { DATE_STYLE, formatPtBr } from '../../../shared/utils';

// Only ISO-like times count as dates: the engine's lenient parser would turn stray text into a date.
const ISO_START = /^\d{4}-\d{2}-\d{2}/;

function moment(text: string): string {
  if (!ISO_START.test(text)) return text;
  const time = Date.parse(text);
  return Number.isNaN(time) ? text : formatPtBr(time, DATE_STYLE.shortDateTime);
}

export function timeSpanText(start?: string, end?: string): string {
  const present = [start, end].filter((value): value is string => value !== undefined && value !== '');
  return present.length === 0 ? '—' : present.map(moment).join(' — ');
}

// Dates and times as the lawyer reads them, in Brazilian Portuguese. One formatter per style,
// made on first use (a formatter fixes the time zone when it is built) and kept: some views
// format dozens of dates a render.
const formatters = new Map<string, Intl.DateTimeFormat>();

export function ptBrFormat(style: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = JSON.stringify(style);
  let formatter = formatters.get(key);
  if (formatter === undefined) {
    formatter = new Intl.DateTimeFormat('pt-BR', style);
    formatters.set(key, formatter);
  }
  return formatter;
}

export const formatPtBr = (when: Date | number, style: Intl.DateTimeFormatOptions): string => ptBrFormat(style).format(when);

// The styles several views share.
export const DATE_STYLE = {
  /** "05/03/2025". */
  dayMonthYear: { day: '2-digit', month: '2-digit', year: 'numeric' },
  /** "05/03/2025, 09:07". */
  shortDateTime: { dateStyle: 'short', timeStyle: 'short' },
  /** "09:07". */
  hourMinute: { hour: '2-digit', minute: '2-digit' },
} as const satisfies Record<string, Intl.DateTimeFormatOptions>;

/** Day/month/year in the local zone; "—" for none, and a text that is no time shown as it is. */
export function dayMonthYear(value: string | null): string {
  if (value === null) return '—';
  const time = Date.parse(value);
  return Number.isNaN(time) ? value : formatPtBr(time, DATE_STYLE.dayMonthYear);
}

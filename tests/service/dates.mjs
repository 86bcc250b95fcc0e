// Calendar dates as the service counts them: the machine's own day, ISO dates (year-month-day),
// and procedural deadlines in calendar or working days. A working day is a weekday that is neither
// a national holiday nor in the forensic recess (20/12 to 31/1, as the deadlines page says). The
// national holidays are the fixed ones and Good Friday; Carnival and Corpus Christi are optional
// days off (pontos facultativos) and, like state and city holidays, are not in the calendar.

const DAY_MS = 86_400_000;

/** Today's ISO date on this machine's clock and time zone. */
export function today(at = new Date()) {
  const local = new Date(at.getTime() - at.getTimezoneOffset() * 60_000);
  return local.toISOString().slice(0, 10);
}

const toDays = (isoDate) => Math.round(Date.parse(`${isoDate}T00:00:00Z`) / DAY_MS);
const fromDays = (days) => new Date(days * DAY_MS).toISOString().slice(0, 10);
const isWeekend = (days) => [0, 6].includes(new Date(days * DAY_MS).getUTCDay());

const FIXED_HOLIDAYS = [
  '01-01', // Confraternização Universal
  '04-21', // Tiradentes
  '05-01', // Dia do Trabalho
  '09-07', // Independência
  '10-12', // Nossa Senhora Aparecida
  '11-02', // Finados
  '11-15', // Proclamação da República
  '11-20', // Dia Nacional de Zumbi e da Consciência Negra
  '12-25', // Natal
];

/** Easter Sunday of `year` (Gregorian calendar, the anonymous algorithm). */
export function easter(year) {
  const a = year % 19;
  const b = Math.floor(year / 100);
  const c = year % 100;
  const d = Math.floor(b / 4);
  const e = b % 4;
  const f = Math.floor((b + 8) / 25);
  const g = Math.floor((b - f + 1) / 3);
  const h = (19 * a + b - d - g + 15) % 30;
  const i = Math.floor(c / 4);
  const k = c % 4;
  const l = (32 + 2 * e + 2 * i - h - k) % 7;
  const m = Math.floor((a + 11 * h + 22 * l) / 451);
  const month = Math.floor((h + l - 7 * m + 114) / 31);
  const day = ((h + l - 7 * m + 114) % 31) + 1;
  return `${year}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

const holidaysByYear = new Map();

/** The national holidays of `year`, as ISO dates. */
export function nationalHolidays(year) {
  let days = holidaysByYear.get(year);
  if (!days) {
    days = new Set(FIXED_HOLIDAYS.map((monthDay) => `${year}-${monthDay}`));
    days.add(addDays(easter(year), -2)); // Sexta-feira da Paixão
    holidaysByYear.set(year, days);
  }
  return days;
}

/** True from 20 December to 31 January, both included. */
export function inRecess(isoDate) {
  const monthDay = isoDate.slice(5);
  return monthDay >= '12-20' || monthDay <= '01-31';
}

const isWorking = (days) => {
  if (isWeekend(days)) return false;
  const isoDate = fromDays(days);
  return !inRecess(isoDate) && !nationalHolidays(Number(isoDate.slice(0, 4))).has(isoDate);
};

/** Whether deadlines run on `isoDate`. */
export const isWorkingDay = (isoDate) => isWorking(toDays(isoDate));

/** The ISO date `offset` days after (before, when negative) `isoDate`. */
export const addDays = (isoDate, offset) => fromDays(toDays(isoDate) + offset);

/** Whole days from `from` to `to` (negative when `to` is earlier). */
export const daysBetween = (from, to) => toDays(to) - toDays(from);

/** The working day `count` working days after `isoDate` (which does not count itself). */
export function workingDaysAfter(isoDate, count) {
  let day = toDays(isoDate);
  for (let left = count; left > 0; ) {
    day += 1;
    if (isWorking(day)) left -= 1;
  }
  return fromDays(day);
}

/** The working day `count` working days before `isoDate`: a deadline of `count` working days
 * published then ends on `isoDate` when that is a working day. */
export function businessDaysBefore(isoDate, count) {
  let day = toDays(isoDate);
  for (let left = count; left > 0; ) {
    day -= 1;
    if (isWorking(day)) left -= 1;
  }
  return fromDays(day);
}

/** `isoDate` when deadlines run on it, otherwise the next day they do. */
export function nextWorkingDay(isoDate) {
  let day = toDays(isoDate);
  while (!isWorking(day)) day += 1;
  return fromDays(day);
}

/**
 * The last day of a deadline of `days` published on `movementDate`: the publication day is left
 * out; in working days only working days count, in calendar days an end on a day deadlines do not
 * run moves to the next working day. Null when the movement gives no number of days.
 */
export function dueDate(movementDate, days, businessDays) {
  if (!movementDate || !Number.isInteger(days)) return null;
  if (businessDays) return workingDaysAfter(movementDate, days);
  return nextWorkingDay(addDays(movementDate, days));
}

/** Days left until `due` counted from today: 0 on the day itself, negative once overdue. */
export const daysRemaining = (due, now = new Date()) => (due ? daysBetween(today(now), due) : null);

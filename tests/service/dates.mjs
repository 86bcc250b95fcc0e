// Calendar dates as the service counts them: the machine's own day, ISO dates (year-month-day),
// and procedural deadlines in calendar or business days (weekends only; the stand-in knows no
// court holidays).

const DAY_MS = 86_400_000;

/** Today's ISO date on this machine's clock and time zone. */
export function today(at = new Date()) {
  const local = new Date(at.getTime() - at.getTimezoneOffset() * 60_000);
  return local.toISOString().slice(0, 10);
}

const toDays = (isoDate) => Math.round(Date.parse(`${isoDate}T00:00:00Z`) / DAY_MS);
const fromDays = (days) => new Date(days * DAY_MS).toISOString().slice(0, 10);
const isWeekend = (days) => [0, 6].includes(new Date(days * DAY_MS).getUTCDay());

/** The ISO date `offset` days after (before, when negative) `isoDate`. */
export const addDays = (isoDate, offset) => fromDays(toDays(isoDate) + offset);

/** Whole days from `from` to `to` (negative when `to` is earlier). */
export const daysBetween = (from, to) => toDays(to) - toDays(from);

/** The ISO date `count` business days before `isoDate`. */
export function businessDaysBefore(isoDate, count) {
  let day = toDays(isoDate);
  for (let left = count; left > 0; ) {
    day -= 1;
    if (!isWeekend(day)) left -= 1;
  }
  return fromDays(day);
}

/**
 * The last day of a deadline of `days` published on `movementDate`: the publication day is left
 * out; in business days only weekdays count, in calendar days an end on a weekend moves to the
 * next weekday. Null when the movement gives no number of days.
 */
export function dueDate(movementDate, days, businessDays) {
  if (!movementDate || !Number.isInteger(days)) return null;
  let day = toDays(movementDate);
  if (businessDays) {
    for (let left = days; left > 0; ) {
      day += 1;
      if (!isWeekend(day)) left -= 1;
    }
  } else {
    day += days;
    while (isWeekend(day)) day += 1;
  }
  return fromDays(day);
}

/** Days left until `due` counted from today: 0 on the day itself, negative once overdue. */
export const daysRemaining = (due, now = new Date()) => (due ? daysBetween(today(now), due) : null);

// The next run of a five-field cron line (minute hour day-of-month month day-of-week, in UTC), as
// the service schedules a job: numbers, "*", ranges "a-b", steps "/n" and lists "a,b"; weekday 7
// is Sunday too. When both the day of the month and the weekday are restricted, either one
// matching is enough (as cron does).

const FIELDS = [
  { min: 0, max: 59 },
  { min: 0, max: 23 },
  { min: 1, max: 31 },
  { min: 1, max: 12 },
  { min: 0, max: 7 },
];
// A line that matches nothing within this many minutes (e.g. 30 February) has no next run.
const HORIZON_MINUTES = 5 * 366 * 24 * 60;

function parseField(text, { min, max }) {
  const values = new Set();
  for (const part of text.split(',')) {
    const match = /^(\*|(\d+)(?:-(\d+))?)(?:\/(\d+))?$/.exec(part);
    if (!match) return null;
    const step = match[4] === undefined ? 1 : Number(match[4]);
    let from = min;
    let to = max;
    if (match[1] !== '*') {
      from = Number(match[2]);
      to = match[3] === undefined ? (match[4] === undefined ? from : max) : Number(match[3]);
    }
    if (step < 1 || from < min || to > max || from > to) return null;
    for (let value = from; value <= to; value += step) values.add(value);
  }
  return { values, restricted: text !== '*' };
}

/** The parsed line, or null when it is not a valid five-field expression. */
export function parseCron(line) {
  const texts = line.trim().split(/\s+/);
  if (texts.length !== 5) return null;
  const fields = texts.map((text, index) => parseField(text, FIELDS[index]));
  if (fields.some((field) => field === null)) return null;
  if (fields[4].values.has(7)) fields[4].values.add(0);
  return fields;
}

/** The first minute after `after` (a Date) that the line matches, as a Date; null when none. */
export function nextRun(line, after = new Date()) {
  const fields = parseCron(line);
  if (!fields) return null;
  const [minutes, hours, monthDays, months, weekdays] = fields;
  const dayMatches = (time) => {
    const byMonthDay = monthDays.values.has(time.getUTCDate());
    const byWeekday = weekdays.values.has(time.getUTCDay());
    if (monthDays.restricted && weekdays.restricted) return byMonthDay || byWeekday;
    return monthDays.restricted ? byMonthDay : weekdays.restricted ? byWeekday : true;
  };
  const time = new Date(after.getTime());
  time.setUTCSeconds(0, 0);
  time.setUTCMinutes(time.getUTCMinutes() + 1);
  const end = after.getTime() + HORIZON_MINUTES * 60_000;
  // A month, day or hour that does not match is skipped whole.
  while (time.getTime() <= end) {
    if (!months.values.has(time.getUTCMonth() + 1)) {
      time.setUTCMonth(time.getUTCMonth() + 1, 1);
      time.setUTCHours(0, 0, 0, 0);
    } else if (!dayMatches(time)) {
      time.setUTCDate(time.getUTCDate() + 1);
      time.setUTCHours(0, 0, 0, 0);
    } else if (!hours.values.has(time.getUTCHours())) {
      time.setUTCHours(time.getUTCHours() + 1, 0, 0, 0);
    } else if (!minutes.values.has(time.getUTCMinutes())) {
      time.setUTCMinutes(time.getUTCMinutes() + 1, 0, 0);
    } else {
      return new Date(time.getTime());
    }
  }
  return null;
}

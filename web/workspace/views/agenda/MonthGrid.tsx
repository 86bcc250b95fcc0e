// The six weeks around the shown month, each day a button with its first events.
import { memo } from 'react';
import type { CalendarEvent } from '../../../shared/api';
import { CELL_EVENTS, cellLine } from './calendar-events';
import { dayKey, gridDays, longDate, WEEKDAYS } from './calendar-month';

interface MonthGridProps {
  month: Date;
  days: Map<string, CalendarEvent[]>;
  selectedDay: string;
  today: string;
  onSelect(day: string): void;
}

export const MonthGrid = memo(function MonthGrid({ month, days, selectedDay, today, onSelect }: MonthGridProps) {
  return (
    <div className="flex min-w-0 flex-1 flex-col">
      <div className="grid grid-cols-7 border-b border-line">
        {WEEKDAYS.map((weekday) => (
          <div key={weekday} className="px-2 py-1.5 text-[11px] font-medium text-ink-muted uppercase">
            {weekday}
          </div>
        ))}
      </div>
      <div className="grid flex-1 grid-cols-7 grid-rows-6">
        {gridDays(month).map((date) => {
          const key = dayKey(date);
          const listed = days.get(key) ?? [];
          const outside = date.getMonth() !== month.getMonth();
          const selected = key === selectedDay;
          return (
            <button
              key={key}
              type="button"
              aria-label={longDate(date)}
              aria-pressed={selected}
              data-day={key}
              onClick={() => onSelect(key)}
              className={`flex min-h-[88px] min-w-0 cursor-pointer flex-col items-stretch gap-0.5 border-r border-b border-line p-1.5 text-left ${selected ? 'outline-2 -outline-offset-2 outline-primary-500' : ''} ${outside ? 'bg-surface-sunken' : ''}`}
            >
              <span
                className={`text-xs ${key === today ? 'font-bold text-primary-600' : outside ? 'text-ink-faint' : 'text-ink-secondary'}`}
              >
                {date.getDate()}
              </span>
              {listed.slice(0, CELL_EVENTS).map((event) => (
                <span key={event.id} className="truncate rounded bg-primary-50 px-1 text-[11px] text-ink">
                  {cellLine(event)}
                </span>
              ))}
              {listed.length > CELL_EVENTS && <span className="text-[11px] text-ink-muted">+{listed.length - CELL_EVENTS} mais</span>}
            </button>
          );
        })}
      </div>
    </div>
  );
});

// The selected day's events in full, beside the grid.
import { MapPin } from 'lucide-react';
import type { CalendarEvent } from '../../../shared/api';
import { openExternally } from '../../../shared/open-externally';
import { eventTitle, httpsAddress, providerLabel, timeLine } from './calendar-events';
import { dayFromKey, longDate } from './calendar-month';

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

function EventItem({ event, provider }: { event: CalendarEvent; provider: string | null }) {
  const link = httpsAddress(event.web_link);
  return (
    <li className="rounded-lg border border-line p-3">
      <div className="text-[11px] font-medium text-primary-700">{timeLine(event)}</div>
      <div className="text-[13px] font-semibold text-ink">{eventTitle(event)}</div>
      {event.location !== null && event.location !== '' && (
        <div className="mt-1 flex items-center gap-1 text-xs text-ink-secondary">
          <MapPin aria-hidden="true" size={12} className="shrink-0" />
          <span className="truncate">{event.location}</span>
        </div>
      )}
      {event.attendees.length > 0 && (
        <div className="mt-1 text-xs text-ink-muted">{plural(event.attendees.length, 'participante', 'participantes')}</div>
      )}
      {event.description_preview !== null && event.description_preview !== '' && (
        <p className="mt-1 mb-0 line-clamp-3 text-xs text-ink-muted">{event.description_preview}</p>
      )}
      {link !== null && (
        <a
          href={link}
          onClick={(click) => {
            click.preventDefault();
            void openExternally(link);
          }}
          className="mt-2 inline-block text-xs font-medium text-primary-700 hover:underline"
        >
          Abrir no {providerLabel(provider)}
        </a>
      )}
    </li>
  );
}

export function DayPanel({ day, events, provider }: { day: string; events: CalendarEvent[]; provider: string | null }) {
  return (
    <aside aria-label="Eventos do dia" className="w-[290px] shrink-0 overflow-y-auto border-l border-line p-4">
      <h3 className="m-0 text-sm font-semibold text-ink">{longDate(dayFromKey(day), { capital: true })}</h3>
      <p className="mt-0.5 mb-3 text-xs text-ink-muted">
        {events.length === 0 ? 'Nenhum evento neste dia' : plural(events.length, 'evento', 'eventos')}
      </p>
      <ul className="m-0 flex list-none flex-col gap-2 p-0">
        {events.map((event) => (
          <EventItem key={event.id} event={event} provider={provider} />
        ))}
      </ul>
    </aside>
  );
}

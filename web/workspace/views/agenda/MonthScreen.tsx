// A connected calendar: the toolbar, the month grid and the selected day's panel.
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { useMemo } from 'react';
import type { CalendarAccount } from '../../../shared/api';
import { Button } from '../../ui/Button';
import { AlertNote } from './AlertNote';
import { eventsByDay } from './calendar-events';
import { dayKey, monthTitle } from './calendar-month';
import { DayPanel } from './DayPanel';
import { MonthGrid } from './MonthGrid';
import type { Agenda } from './use-agenda';

const NO_EVENTS = new Map();

export function MonthScreen({ agenda, account }: { agenda: Agenda; account: CalendarAccount }) {
  const { month, events, truncated, error, selectedDay } = agenda;
  const days = useMemo(() => (events === null ? NO_EVENTS : eventsByDay(events)), [events]);
  return (
    <div className="flex h-full min-h-0 flex-col">
      <div className="flex shrink-0 items-center gap-2 border-b border-line px-4 py-2">
        <Button size="sm" variant="secondary" onClick={agenda.today}>
          Hoje
        </Button>
        <Button size="sm" variant="ghost" aria-label="Mês anterior" onClick={() => agenda.moveMonth(-1)}>
          <ChevronLeft aria-hidden="true" size={15} />
        </Button>
        <Button size="sm" variant="ghost" aria-label="Próximo mês" onClick={() => agenda.moveMonth(1)}>
          <ChevronRight aria-hidden="true" size={15} />
        </Button>
        <h2 className="m-0 text-sm font-semibold text-ink">{monthTitle(month)}</h2>
        <span className="truncate text-xs text-ink-muted">{account.email}</span>
        {error !== null && (
          <div className="ml-auto flex items-center gap-2">
            <AlertNote text={error} />
            <Button size="sm" onClick={agenda.reloadEvents}>
              Tentar de novo
            </Button>
          </div>
        )}
      </div>
      {truncated && error === null && (
        <p className="m-0 border-b border-line bg-warning-soft px-4 py-1.5 text-xs text-warning-strong">
          A janela tem mais eventos do que a consulta traz de uma vez — alguns podem não aparecer neste mês.
        </p>
      )}
      {events === null && error === null ? (
        <p className="m-0 px-4 py-6 text-[13px] text-ink-muted">Carregando a agenda…</p>
      ) : (
        <div className="flex min-h-0 flex-1">
          <MonthGrid month={month} days={days} selectedDay={selectedDay} today={dayKey(new Date())} onSelect={agenda.selectDay} />
          <DayPanel day={selectedDay} events={days.get(selectedDay) ?? []} provider={account.provider} />
        </div>
      )}
    </div>
  );
}

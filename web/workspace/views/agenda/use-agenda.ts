// The agenda's state: the calendar account, the shown month and its events. Every read takes a
// ticket, so only the newest account read and the newest month load are applied.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ApiError, type CalendarAccount, type CalendarEvent, type Provider } from '../../../shared/api';
import { handleSessionExpiry, officeCalendarErrorText } from '../../../shared/errors';
import { openExternally } from '../../../shared/open-externally';
import { useAuth, usePageStores } from '../../stores/context';
import { latestRequest } from '../../stores/latest-request';
import { httpsAddress } from './calendar-events';
import { addMonths, dayKey, gridWindow, monthOf } from './calendar-month';

const ACCOUNT_FAILED = 'Não foi possível carregar a conexão de calendário.';
const EVENTS_FAILED = 'Não foi possível carregar a agenda. Verifique a API e a rede.';
const CONNECT_FAILED = 'Não foi possível iniciar a conexão.';
const CHECK_FAILED = 'Não foi possível verificar a conexão.';

const calendarText = (failure: unknown, fallback: string) => (failure instanceof ApiError ? officeCalendarErrorText(failure) : fallback);

export interface AgendaState {
  account: CalendarAccount | null;
  month: Date;
  events: CalendarEvent[] | null;
  truncated: boolean;
  expired: boolean;
  error: string | null;
  selectedDay: string;
  /** A connect or refresh request is in flight; its buttons wait for it. */
  busy: boolean;
}

export interface Agenda extends AgendaState {
  today(): void;
  moveMonth(count: number): void;
  selectDay(day: string): void;
  reloadEvents(): void;
  refreshAccount(): void;
  connect(provider: Provider): void;
}

function currentView() {
  const now = new Date();
  return { month: monthOf(now), selectedDay: dayKey(now) };
}

export function useAgenda(): Agenda {
  const { api } = usePageStores();
  const expire = useAuth((state) => state.expire);
  const [account, setAccount] = useState<CalendarAccount | null>(null);
  const [shown, setShown] = useState(currentView);
  const [events, setEvents] = useState<CalendarEvent[] | null>(null);
  const [truncated, setTruncated] = useState(false);
  const [expired, setExpired] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const accountReads = useRef(latestRequest()).current;
  const eventLoads = useRef(latestRequest()).current;
  const latest = useRef({ account, month: shown.month });
  latest.current = { account, month: shown.month };

  const loadEvents = useCallback(
    async (month: Date) => {
      const isNewest = eventLoads.begin();
      setEvents(null);
      setError(null);
      const { timeMin, timeMax } = gridWindow(month);
      try {
        const answer = await api.listCalendarEvents(timeMin, timeMax);
        if (!isNewest()) return;
        setEvents(answer.events);
        setTruncated(answer.truncated);
        setExpired(false);
      } catch (failure) {
        if (!isNewest() || handleSessionExpiry(failure, expire)) return;
        if (failure instanceof ApiError && (failure.code === 'calendar_auth_expired' || failure.status === 409)) {
          setExpired(true);
        } else if (failure instanceof ApiError && failure.code === 'calendar_not_connected') {
          setAccount((current) => current && { ...current, connected: false });
        } else {
          console.error('agenda load failed', failure);
          setError(calendarText(failure, EVENTS_FAILED));
        }
      }
    },
    [api, expire, eventLoads],
  );

  // The first read: its failure has its own text and is logged.
  useEffect(() => {
    const isNewest = accountReads.begin();
    api.getCalendarAccount().then(
      (answer) => {
        if (isNewest()) setAccount(answer);
      },
      (failure: unknown) => {
        if (!isNewest() || handleSessionExpiry(failure, expire)) return;
        console.error('calendar account read failed', failure);
        setError(ACCOUNT_FAILED);
      },
    );
    return () => void accountReads.begin();
  }, [api, expire, accountReads]);

  const connected = account?.connected === true;
  const monthKey = dayKey(shown.month);
  useEffect(() => {
    if (!connected) return undefined;
    void loadEvents(latest.current.month);
    // A month left behind, a lost connection or leaving the view drops the load on its way.
    return () => void eventLoads.begin();
  }, [connected, monthKey, loadEvents, eventLoads]);

  const refreshAccount = useCallback(async () => {
    const isNewest = accountReads.begin();
    const wasConnected = latest.current.account?.connected === true;
    setError(null);
    setBusy(true);
    try {
      const next = await api.getCalendarAccount();
      if (!isNewest()) return;
      setAccount(next);
      if (next.connected) {
        setExpired(false);
        // A newly connected account loads through the effect above.
        if (wasConnected) void loadEvents(latest.current.month);
      }
    } catch (failure) {
      if (isNewest() && !handleSessionExpiry(failure, expire)) setError(calendarText(failure, CHECK_FAILED));
    } finally {
      if (isNewest()) setBusy(false);
    }
  }, [api, expire, accountReads, loadEvents]);

  const connect = useCallback(
    async (provider: Provider) => {
      setError(null);
      setBusy(true);
      try {
        const address = httpsAddress(await api.getCalendarOAuthAuthorizeUrl(provider));
        if (address === null) setError(CONNECT_FAILED);
        else await openExternally(address);
      } catch (failure) {
        if (!handleSessionExpiry(failure, expire)) setError(calendarText(failure, CONNECT_FAILED));
      } finally {
        setBusy(false);
      }
    },
    [api, expire],
  );

  return {
    account,
    month: shown.month,
    events,
    truncated,
    expired,
    error,
    selectedDay: shown.selectedDay,
    busy,
    today: () => setShown(currentView()),
    moveMonth: (count) =>
      setShown((current) => {
        const month = addMonths(current.month, count);
        return { month, selectedDay: dayKey(month) };
      }),
    selectDay: (selectedDay) => setShown((current) => ({ ...current, selectedDay })),
    reloadEvents: () => void loadEvents(shown.month),
    refreshAccount: () => void refreshAccount(),
    connect: (provider) => void connect(provider),
  };
}

// The office's event log as the service records it, newest request winning over older reloads.
import { Activity, CircleAlert } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ActivityEvent } from '../../../shared/api';
import { handleSessionExpiry } from '../../../shared/errors';
import { useAuth, usePageStores } from '../../stores/context';
import { latestRequest } from '../../stores/latest-request';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { activityDate, activityLine } from './activity-lines';

const LOAD_FAILED = 'Não foi possível carregar a atividade. Verifique a API e a rede.';

function useActivity() {
  const { api } = usePageStores();
  const expire = useAuth((state) => state.expire);
  const [events, setEvents] = useState<ActivityEvent[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const requests = useRef(latestRequest()).current;

  const load = useCallback(async () => {
    const isNewest = requests.begin();
    try {
      const answer = await api.listActivity();
      if (!isNewest()) return;
      setEvents(answer.events);
      setError(null);
    } catch (failure) {
      if (!isNewest() || handleSessionExpiry(failure, expire)) return;
      console.error('activity load failed', failure);
      setError(LOAD_FAILED);
    }
  }, [api, expire, requests]);

  useEffect(() => {
    void load();
    // Leaving the view drops whatever is still on its way.
    return () => void requests.begin();
  }, [load, requests]);

  return { events, error, load };
}

export function ActivityView() {
  const { events, error, load } = useActivity();
  return (
    <div className="mx-auto w-full max-w-[800px] px-6 py-6">
      {error !== null && (
        <div className="mb-4 flex items-center gap-3">
          <p role="alert" className="m-0 flex flex-1 items-center gap-2 text-[13px] text-danger">
            <CircleAlert aria-hidden="true" size={16} className="shrink-0" />
            {error}
          </p>
          <Button size="sm" variant="secondary" onClick={() => void load()}>
            Tentar de novo
          </Button>
        </div>
      )}
      {events === null && error === null && <p className="m-0 text-[13px] text-ink-muted">Carregando a atividade…</p>}
      {events?.length === 0 && error === null && (
        <EmptyState
          icon={Activity}
          title="Nada aconteceu ainda"
          description="O registro do escritório alimenta esta lista: importações, envios de documento, indexações, prazos confirmados. Use o Norvalesk e o histórico aparece aqui."
        />
      )}
      {events !== null && events.length > 0 && (
        <ul aria-label="Eventos do escritório" className="m-0 list-none divide-y divide-line rounded-xl border border-line p-0">
          {events.map((event) => (
            <li key={event.id} className="px-4 py-3">
              <div className="text-[13px] font-medium text-ink">{activityLine(event)}</div>
              <div className="text-xs text-ink-muted">{activityDate(event.createdAt)}</div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

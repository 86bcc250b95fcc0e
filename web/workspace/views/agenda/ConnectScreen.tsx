// No calendar connected, or the provider refused the stored credential: the ways to (re)connect.
import { Calendar } from 'lucide-react';
import type { ProviderAvailability } from '../../../shared/api';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { AlertNote } from './AlertNote';
import type { Agenda } from './use-agenda';

interface ConnectScreenProps {
  agenda: Pick<Agenda, 'expired' | 'error' | 'busy' | 'connect' | 'refreshAccount'>;
  oauth: ProviderAvailability;
}

export function ConnectScreen({ agenda, oauth }: ConnectScreenProps) {
  const { expired, error, busy } = agenda;
  return (
    <EmptyState
      icon={Calendar}
      title={expired ? 'A conexão com a agenda expirou' : 'Nenhuma agenda conectada'}
      description={
        expired
          ? 'O provedor recusou a credencial guardada. Reconecte a conta para voltar a ver os compromissos do escritório aqui.'
          : 'Conecte o Google Agenda ou o Microsoft Outlook do escritório para ver os compromissos aqui. Os tokens ficam cifrados no servidor — nunca neste app.'
      }
    >
      {error !== null && (
        <div className="w-full">
          <AlertNote text={error} />
        </div>
      )}
      {oauth.google && (
        <Button variant="secondary" disabled={busy} onClick={() => agenda.connect('google')}>
          <Calendar aria-hidden="true" size={15} />
          Conectar com Google
        </Button>
      )}
      {oauth.microsoft && (
        <Button variant="secondary" disabled={busy} onClick={() => agenda.connect('microsoft')}>
          <Calendar aria-hidden="true" size={15} />
          Conectar com Microsoft
        </Button>
      )}
      <Button variant="ghost" size="sm" disabled={busy} onClick={agenda.refreshAccount}>
        Já conectei — atualizar
      </Button>
      {!oauth.google && !oauth.microsoft && (
        <p className="m-0 w-full text-xs text-ink-muted">Este ambiente não tem OAuth de calendário configurado.</p>
      )}
    </EmptyState>
  );
}

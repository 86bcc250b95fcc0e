// The office's connected calendar as a month: connect first, then browse month by month.
import { Button } from '../../ui/Button';
import { AlertNote } from './AlertNote';
import { ConnectScreen } from './ConnectScreen';
import { MonthScreen } from './MonthScreen';
import { useAgenda } from './use-agenda';

export function AgendaView() {
  const agenda = useAgenda();
  const { account, expired, error } = agenda;
  if (account !== null && (!account.connected || expired)) return <ConnectScreen agenda={agenda} oauth={account.oauth} />;
  if (account === null) {
    if (error === null) return <p className="m-0 px-6 py-6 text-[13px] text-ink-muted">Carregando a agenda…</p>;
    return (
      <div className="flex flex-col items-start gap-3 px-6 py-6">
        <AlertNote text={error} />
        <Button variant="secondary" disabled={agenda.busy} onClick={agenda.refreshAccount}>
          Tentar de novo
        </Button>
      </div>
    );
  }
  return <MonthScreen agenda={agenda} account={account} />;
}

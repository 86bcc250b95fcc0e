// The office's calendar, connected by OAuth only, and what the agent may do in it.
import { officeCalendarErrorText } from '../../../shared/errors';
import { Panel } from './Panel';
import { AccountMessages, ConnectedAccount, OAuthButtons, accountBadge, useOfficeAccount, type OfficeAccountKind } from './use-office-account';

const CALENDAR: OfficeAccountKind = {
  read: (port) => port.api.getCalendarAccount(),
  updatePermissions: (port, permissions) => port.api.updateCalendarPermissions(permissions),
  disconnect: (port) => port.api.disconnectCalendarAccount(),
  authorizeUrl: (port, provider) => port.api.getCalendarOAuthAuthorizeUrl(provider),
  errorText: officeCalendarErrorText,
  loadFailed: 'Não foi possível carregar a conexão de calendário.',
  disconnected: 'Agenda desconectada.',
  disconnectFailed: 'Não foi possível desconectar a agenda.',
};

const READ = { text: 'Consultar compromissos da agenda', name: 'Agente pode ler a agenda' };
const SEND = { text: 'Criar eventos — sempre com sua confirmação no chat antes de criar', name: 'Agente pode criar eventos' };
const NO_OAUTH = { google: false, microsoft: false };

export function OfficeCalendarPanel() {
  const account = useOfficeAccount(CALENDAR);
  const record = account.record;
  const offered = record?.oauth ?? NO_OAUTH;
  return (
    <Panel
      title="Calendário do escritório"
      badge={accountBadge(record)}
      description="A agenda que o assistente consulta e onde cria eventos do escritório. Os tokens ficam cifrados no servidor — nunca neste app, nunca exibidos — e o que o agente pode fazer nela você decide abaixo."
    >
      {record?.connected ? (
        <>
          <ConnectedAccount account={account} legend="O que o agente pode fazer nesta agenda" read={READ} send={SEND} />
          <OAuthButtons account={account} label="Reconectar por outra conta:" offered={offered} />
        </>
      ) : (
        <>
          <OAuthButtons account={account} offered={offered} prefix="Conectar com " />
          {record !== null && !offered.google && !offered.microsoft && (
            <p className="m-0 text-[13px] text-ink-muted">Este ambiente não tem OAuth de calendário configurado.</p>
          )}
          <p className="m-0 text-xs text-ink-muted">
            A primeira conexão nasce apenas com leitura; criar eventos é uma permissão que você concede depois, e todo evento passa pela sua confirmação no chat.
          </p>
        </>
      )}
      <AccountMessages account={account} />
    </Panel>
  );
}

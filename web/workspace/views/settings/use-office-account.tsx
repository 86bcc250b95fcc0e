// What the office e-mail and calendar panels share: the record, the agent's two permissions,
// one action at a time, disconnection with confirmation and OAuth connection.
import { useCallback, useState } from 'react';
import type { ApiError, MailAccount, ProviderAvailability, Provider } from '../../../shared/api';
import { useSettingsPort, type SettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { ConfirmAction, Messages, useFailureText, usePanelLoad } from './Panel';
import { formatDateTime, providerLabel } from './settings-format';

type OfficeRecord = MailAccount & { oauth?: ProviderAvailability };

export interface OfficeAccountKind {
  read(port: SettingsPort): Promise<OfficeRecord>;
  updatePermissions(port: SettingsPort, permissions: { agent_can_read: boolean; agent_can_send: boolean }): Promise<OfficeRecord>;
  disconnect(port: SettingsPort): Promise<void>;
  authorizeUrl(port: SettingsPort, provider: Provider): Promise<string>;
  errorText(error: ApiError): string;
  loadFailed: string;
  disconnected: string;
  disconnectFailed: string;
}

type Action = 'connect' | 'permissions' | 'disconnect';

export function useOfficeAccount(kind: OfficeAccountKind) {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [record, setRecord] = useState<OfficeRecord | null>(null);
  const [canRead, setCanRead] = useState(true);
  const [canSend, setCanSend] = useState(false);
  const [running, setRunning] = useState<Action | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const take = useCallback((next: OfficeRecord) => {
    setRecord(next);
    if (next.connected) {
      setCanRead(next.agent_can_read);
      setCanSend(next.agent_can_send);
    }
  }, []);

  const { load, loadError } = usePanelLoad(() => kind.read(port), take, kind.loadFailed, [port, kind, take]);

  /** Runs one action of the panel; the rest wait for it. Resolves true on success. */
  const run = async (action: Action, work: () => Promise<void>, fallback: string): Promise<boolean> => {
    if (running !== null) return false;
    setRunning(action);
    setError(null);
    setSuccess(null);
    try {
      await work();
      return true;
    } catch (failure) {
      setError(failureText(failure, fallback, kind.errorText));
      return false;
    } finally {
      setRunning(null);
    }
  };

  const savePermissions = () =>
    run('permissions', async () => {
      take(await kind.updatePermissions(port, { agent_can_read: canRead, agent_can_send: canSend }));
      setSuccess('Permissões do agente atualizadas.');
    }, 'Não foi possível salvar as permissões.');

  const disconnect = () =>
    run('disconnect', async () => {
      await kind.disconnect(port);
      setConfirming(false);
      await load();
      setSuccess(kind.disconnected);
    }, kind.disconnectFailed);

  const connectOAuth = (provider: Provider) =>
    run('connect', async () => {
      await port.openAuthorizationUrl(await kind.authorizeUrl(port, provider));
    }, 'Não foi possível iniciar a conexão.');

  const changed = record !== null && record.connected && (canRead !== record.agent_can_read || canSend !== record.agent_can_send);
  return {
    port, record, canRead, setCanRead, canSend, setCanSend, running, run, take, confirming, setConfirming,
    loadError, error, setError, success, setSuccess, changed, savePermissions, disconnect, connectOAuth,
  };
}

type OfficeAccount = ReturnType<typeof useOfficeAccount>;

export function accountBadge(record: OfficeRecord | null) {
  return record?.connected ? { text: 'Conectada', tone: 'success' as const } : { text: 'Não conectada', tone: 'neutral' as const };
}

export function PermissionTicks({ legend, read, send, account }: {
  legend: string;
  read: { text: string; name: string };
  send: { text: string; name: string };
  account: OfficeAccount;
}) {
  return (
    <fieldset className="m-0 flex flex-col gap-1 border-0 p-0 text-[13px]">
      <legend className="mb-1 text-xs font-medium text-ink-secondary">{legend}</legend>
      <label className="flex items-center gap-2">
        <input type="checkbox" aria-label={read.name} checked={account.canRead} onChange={(event) => account.setCanRead(event.target.checked)} />
        {read.text}
      </label>
      <label className="flex items-center gap-2">
        <input type="checkbox" aria-label={send.name} checked={account.canSend} onChange={(event) => account.setCanSend(event.target.checked)} />
        {send.text}
      </label>
    </fieldset>
  );
}

export function ConnectedAccount({ account, legend, read, send }: {
  account: OfficeAccount;
  legend: string;
  read: { text: string; name: string };
  send: { text: string; name: string };
}) {
  const record = account.record!;
  return (
    <>
      <div className="rounded-lg border border-line bg-surface-sunken px-3 py-2 text-[13px]">
        <p className="m-0 font-medium text-ink">{record.email}</p>
        <p className="m-0 text-xs text-ink-muted">
          {providerLabel(record.provider)}
          {record.connected_at ? ` · conectada em ${formatDateTime(record.connected_at)}` : ''}
        </p>
      </div>
      <PermissionTicks legend={legend} read={read} send={send} account={account} />
      <div className="flex justify-between gap-2">
        <Button size="sm" variant="primary" disabled={!account.changed || account.running !== null} onClick={() => void account.savePermissions()}>
          {account.running === 'permissions' ? 'Salvando…' : 'Salvar permissões'}
        </Button>
        <ConfirmAction
          label="Desconectar"
          confirmLabel="Confirmar desconexão"
          busyLabel="Desconectando…"
          open={account.confirming}
          busy={account.running === 'disconnect'}
          disabled={account.running !== null}
          onOpen={() => account.setConfirming(true)}
          onCancel={() => account.setConfirming(false)}
          onConfirm={() => void account.disconnect()}
        />
      </div>
    </>
  );
}

export function OAuthButtons({ account, label, offered, prefix = '' }: {
  account: OfficeAccount;
  label?: string;
  offered: ProviderAvailability;
  prefix?: string;
}) {
  if (!offered.google && !offered.microsoft) return null;
  return (
    <div className="flex items-center gap-2 text-xs text-ink-secondary">
      {label && <span>{label}</span>}
      {offered.google && (
        <Button size="sm" disabled={account.running !== null} onClick={() => void account.connectOAuth('google')}>
          {`${prefix}Google`}
        </Button>
      )}
      {offered.microsoft && (
        <Button size="sm" disabled={account.running !== null} onClick={() => void account.connectOAuth('microsoft')}>
          {`${prefix}Microsoft`}
        </Button>
      )}
    </div>
  );
}

export function AccountMessages({ account }: { account: OfficeAccount }) {
  return (
    <>
      <Messages error={account.loadError} />
      <Messages error={account.error} success={account.success} />
    </>
  );
}

// The office's shared e-mail account: IMAP/SMTP or OAuth connection, the agent's permissions.
import { useState, type FormEvent } from 'react';
import { officeEmailErrorText } from '../../../shared/errors';
import { Button } from '../../ui';
import { Field, INPUT, Panel } from './Panel';
import { isMailAddress, parsePort } from './settings-format';
import {
  AccountMessages, ConnectedAccount, OAuthButtons, PermissionTicks, accountBadge, useOfficeAccount, type OfficeAccountKind,
} from './use-office-account';

const EMAIL: OfficeAccountKind = {
  read: (port) => port.api.getEmailAccount(),
  updatePermissions: (port, permissions) => port.api.updateEmailPermissions(permissions),
  disconnect: (port) => port.api.disconnectEmailAccount(),
  authorizeUrl: (port, provider) => port.api.getEmailOAuthAuthorizeUrl(provider),
  errorText: officeEmailErrorText,
  loadFailed: 'Não foi possível carregar a conexão de e-mail.',
  disconnected: 'Conta desconectada.',
  disconnectFailed: 'Não foi possível desconectar a conta.',
};

const READ = { text: 'Ler e-mails da caixa de entrada', name: 'Agente pode ler e-mails' };
const SEND = { text: 'Enviar e-mails — sempre com sua confirmação no chat antes de partir', name: 'Agente pode enviar e-mails' };

/** The first failed check of the connection form, or null when it may be sent. */
export function mailFormProblem(form: { email: string; imapHost: string; imapPort: string; smtpHost: string; smtpPort: string; password: string }): string | null {
  if (!isMailAddress(form.email.trim())) return 'Informe um endereço de e-mail válido.';
  if (form.imapHost.trim() === '' || form.smtpHost.trim() === '') return 'Informe os servidores de IMAP e de SMTP.';
  if (parsePort(form.imapPort) === null || parsePort(form.smtpPort) === null) return 'As portas devem ser números entre 1 e 65535.';
  if (form.password === '') return 'Informe a senha da conta.';
  return null;
}

export function OfficeEmailPanel() {
  const account = useOfficeAccount(EMAIL);
  const [form, setForm] = useState({ email: '', imapHost: '', imapPort: '993', smtpHost: '', smtpPort: '465', password: '' });
  const set = (key: keyof typeof form) => (event: { target: { value: string } }) => setForm((current) => ({ ...current, [key]: event.target.value }));

  const connect = async (event: FormEvent) => {
    event.preventDefault();
    const problem = mailFormProblem(form);
    if (problem !== null) {
      account.setSuccess(null);
      account.setError(problem);
      return;
    }
    await account.run('connect', async () => {
      const connected = await account.port.api.connectEmailAccount({
        email: form.email.trim(),
        imap: { host: form.imapHost.trim(), port: parsePort(form.imapPort)!, tls: true },
        smtp: { host: form.smtpHost.trim(), port: parsePort(form.smtpPort)!, tls: true },
        password: form.password,
        agent_can_read: account.canRead,
        agent_can_send: account.canSend,
      });
      setForm((current) => ({ ...current, password: '' }));
      account.take(connected);
      account.setSuccess(`Conta ${connected.email} conectada.`);
    }, 'Não foi possível conectar a conta.');
  };

  const record = account.record;
  return (
    <Panel
      title="E-mail do escritório"
      badge={accountBadge(record)}
      description="A conta que o assistente usa para ler e enviar e-mails do escritório. A senha fica cifrada no servidor — nunca neste app, nunca exibida — e o que o agente pode fazer nela você decide abaixo."
    >
      {record?.connected ? (
        <ConnectedAccount account={account} legend="O que o agente pode fazer nesta conta" read={READ} send={SEND} />
      ) : (
        <>
          <form aria-label="Conectar conta de e-mail" onSubmit={(event) => void connect(event)} className="grid gap-3 sm:grid-cols-2">
            <Field label="Endereço da conta" wide>
              <input aria-label="Endereço da conta de e-mail" className={INPUT} placeholder="contato@limasouza.adv.br" autoComplete="off" spellCheck={false} value={form.email} onChange={set('email')} />
            </Field>
            <Field label="Servidor IMAP">
              <input className={INPUT} placeholder="imap.limasouza.adv.br" autoComplete="off" spellCheck={false} value={form.imapHost} onChange={set('imapHost')} />
            </Field>
            <Field label="Porta IMAP">
              <input className={INPUT} inputMode="numeric" value={form.imapPort} onChange={set('imapPort')} />
            </Field>
            <Field label="Servidor SMTP">
              <input className={INPUT} placeholder="smtp.limasouza.adv.br" autoComplete="off" spellCheck={false} value={form.smtpHost} onChange={set('smtpHost')} />
            </Field>
            <Field label="Porta SMTP">
              <input className={INPUT} inputMode="numeric" value={form.smtpPort} onChange={set('smtpPort')} />
            </Field>
            <Field label="Senha da conta" wide>
              <input aria-label="Senha da conta de e-mail" className={INPUT} type="password" autoComplete="off" value={form.password} onChange={set('password')} />
            </Field>
            <div className="sm:col-span-2">
              <PermissionTicks legend="O que o agente poderá fazer nesta conta" read={READ} send={SEND} account={account} />
            </div>
            <div className="flex items-center justify-between gap-3 sm:col-span-2">
              <span className="text-xs text-ink-muted">A senha viaja apenas no envio — fica cifrada no servidor, nunca exibida.</span>
              <Button type="submit" variant="primary" disabled={account.running !== null}>
                {account.running === 'connect' ? 'Conectando…' : 'Conectar conta'}
              </Button>
            </div>
          </form>
          {record?.oauth && <OAuthButtons account={account} label="Ou conecte por OAuth:" offered={record.oauth} />}
        </>
      )}
      <AccountMessages account={account} />
    </Panel>
  );
}

// The lawyer's own e-mail account and calendar, connected by OAuth after the custody consent,
// each shown beside the office's account.
import { useState } from 'react';
import type { ApiError, PersonalAccount, Provider, ProviderAvailability } from '../../../shared/api';
import { officeCalendarErrorText, officeEmailErrorText } from '../../../shared/errors';
import { useSettingsPort, type SettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { ConfirmAction, Messages, Panel, useFailureText, usePanelLoad } from './Panel';
import { formatDateTime, providerLabel } from './settings-format';

type Kind = 'email' | 'calendar';

interface OfficeSide {
  connected: boolean;
  email: string;
  oauth: ProviderAvailability;
}

interface KindView {
  office: OfficeSide;
  personal: PersonalAccount | null;
}

interface KindTexts {
  legend: string;
  consent: string;
  custody: string;
  missing: string;
  disconnected: string;
  retention: string;
  officeLine: string;
  officeEnding: string;
  errorText(error: ApiError): string;
  authorize(port: SettingsPort, provider: Provider): Promise<string>;
  disconnect(port: SettingsPort): Promise<void>;
}

const KINDS: Record<Kind, KindTexts> = {
  email: {
    legend: 'E-mail pessoal',
    consent: 'Aceito a custódia dos e-mails da conta pessoal',
    custody: 'e-mails',
    missing: 'e-mail',
    disconnected: 'Sua conta pessoal de e-mail foi desconectada.',
    retention: 'As cópias já custodiadas de e-mails de terceiros ficam retidas no servidor até a decisão de expurgo da governança (LGPD).',
    officeLine: 'Conta do escritório — e-mail:',
    officeEnding: '(gerencie no card de e-mail abaixo)',
    errorText: officeEmailErrorText,
    authorize: (port, provider) => port.api.getPersonalEmailOAuthAuthorizeUrl(provider),
    disconnect: (port) => port.api.disconnectPersonalEmailAccount(),
  },
  calendar: {
    legend: 'Agenda pessoal',
    consent: 'Aceito a custódia dos eventos da agenda pessoal',
    custody: 'eventos',
    missing: 'agenda',
    disconnected: 'Sua agenda pessoal foi desconectada.',
    retention: 'As cópias já custodiadas dos eventos ficam retidas no servidor até a decisão de expurgo da governança (LGPD).',
    officeLine: 'Conta do escritório — agenda:',
    officeEnding: '(gerencie no card de agenda abaixo)',
    errorText: officeCalendarErrorText,
    authorize: (port, provider) => port.api.getPersonalCalendarOAuthAuthorizeUrl(provider),
    disconnect: (port) => port.api.disconnectPersonalCalendarAccount(),
  },
};

const LOAD_FAILED = 'Não foi possível carregar as contas conectadas.';
const yesNo = (value: boolean) => (value ? 'sim' : 'não');

export function PersonalAccountsPanel() {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [views, setViews] = useState<Record<Kind, KindView> | null>(null);
  const [consent, setConsent] = useState<Record<Kind, boolean>>({ email: false, calendar: false });
  const [running, setRunning] = useState<Kind | null>(null);
  const [confirming, setConfirming] = useState<Kind | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const { load, loadError } = usePanelLoad(
    () => Promise.all([port.api.getEmailAccountView(), port.api.getCalendarAccountView()]),
    ([email, calendar]) =>
      setViews({ email: { office: email.email, personal: email.personal }, calendar: { office: calendar.calendar, personal: calendar.personal } }),
    LOAD_FAILED,
    [port],
  );

  const start = (kind: Kind) => {
    setRunning(kind);
    setError(null);
    setSuccess(null);
  };

  const connect = async (kind: Kind, provider: Provider) => {
    if (!consent[kind] || running !== null) return;
    start(kind);
    try {
      await port.openAuthorizationUrl(await KINDS[kind].authorize(port, provider));
      setSuccess('Complete a autorização na janela do navegador — a conta aparece aqui quando o Ilvara confirmar.');
    } catch (failure) {
      setError(failureText(failure, 'Não foi possível iniciar a conexão.', KINDS[kind].errorText));
    } finally {
      setRunning(null);
    }
  };

  const disconnect = async (kind: Kind) => {
    if (running !== null) return;
    start(kind);
    try {
      await KINDS[kind].disconnect(port);
      setConfirming(null);
      setConsent((current) => ({ ...current, [kind]: false }));
      await load();
      setSuccess(KINDS[kind].disconnected);
    } catch (failure) {
      setError(failureText(failure, 'Não foi possível desconectar a conta.', KINDS[kind].errorText));
    } finally {
      setRunning(null);
    }
  };

  const section = (kind: Kind) => {
    const texts = KINDS[kind];
    const view = views?.[kind];
    if (view === undefined) return null;
    const { office, personal } = view;
    return (
      <fieldset key={kind} className="m-0 flex flex-col gap-2 rounded-lg border border-line p-3 text-[13px]">
        <legend className="px-1 text-xs font-semibold text-ink">{texts.legend}</legend>
        {personal ? (
          <>
            <div className="flex items-start justify-between gap-3 rounded-lg bg-surface-sunken px-3 py-2">
              <div className="min-w-0">
                <p className="m-0 font-medium text-ink">{personal.email}</p>
                <p className="m-0 text-xs text-ink-muted">
                  {`${providerLabel(personal.provider)} · leitura pelo agente: ${yesNo(personal.agent_can_read)} · escrita: ${yesNo(personal.agent_can_send)}`}
                  {personal.connected_at ? ` · conectada em ${formatDateTime(personal.connected_at)}` : ''}
                </p>
              </div>
              <ConfirmAction
                label="Desconectar"
                confirmLabel="Confirmar desconexão"
                busyLabel="Desconectando…"
                open={confirming === kind}
                busy={running === kind}
                disabled={running !== null}
                onOpen={() => setConfirming(kind)}
                onCancel={() => setConfirming(null)}
                onConfirm={() => void disconnect(kind)}
              />
            </div>
            {confirming === kind && (
              <p className="m-0 text-xs text-warning">{`Ao desconectar, o Ilvara para de ler esta conta. ${texts.retention}`}</p>
            )}
          </>
        ) : (
          <>
            <label className="flex items-start gap-2">
              <input
                type="checkbox"
                aria-label={texts.consent}
                checked={consent[kind]}
                onChange={(event) => setConsent((current) => ({ ...current, [kind]: event.target.checked }))}
              />
              <span>
                {`O Ilvara passará a custodiar cópias dos ${texts.custody} que chegarem nessa conta, incluindo conteúdo de terceiros. Ao conectar, você aceita essa custódia — o aceite fica registrado na auditoria.`}
              </span>
            </label>
            {office.oauth.google || office.oauth.microsoft ? (
              <div className="flex items-center gap-2">
                {office.oauth.google && (
                  <Button size="sm" disabled={!consent[kind] || running !== null} onClick={() => void connect(kind, 'google')}>
                    Conectar Google
                  </Button>
                )}
                {office.oauth.microsoft && (
                  <Button size="sm" disabled={!consent[kind] || running !== null} onClick={() => void connect(kind, 'microsoft')}>
                    Conectar Microsoft
                  </Button>
                )}
                {!consent[kind] && <span className="text-xs text-ink-muted">Marque o aceite para conectar.</span>}
              </div>
            ) : (
              <p className="m-0 text-xs text-ink-muted">{`Este ambiente não tem OAuth de ${texts.missing} configurado.`}</p>
            )}
          </>
        )}
        <p className="m-0 text-xs text-ink-muted">
          {`${texts.officeLine} ${office.connected ? office.email : 'não conectada'} ${texts.officeEnding}`}
        </p>
      </fieldset>
    );
  };

  return (
    <Panel
      title="Contas Conectadas"
      action={
        <Button size="sm" disabled={running !== null} onClick={() => void load()}>
          Recarregar
        </Button>
      }
      description="Suas contas pessoais, conectadas por você sob sua autorização — cada uma só é sua — e, ao lado, a conta que o escritório mantém. A conexão de uma conta pessoal exige o aceite de custódia: o Ilvara passará a guardar cópias do que chegar nela."
    >
      {section('email')}
      {section('calendar')}
      <Messages error={loadError} />
      <Messages error={error} success={success} />
    </Panel>
  );
}

// Configures, for one certificate and one court, the two-factor key from which the provider
// generates the court portal's login codes.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ApiError, type Sistema, type Tribunal } from '../../../shared/api';
import { certificateErrorText } from '../../../shared/errors';
import { latestRequest } from '../../stores/latest-request';
import { useSettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { INPUT, MONO, Messages, useFailureText } from './Panel';
import { KEY_FORMAT_TEXT, normalizedTwoFactorKey } from './settings-format';

const HELP =
  'No portal do tribunal, ative o MFA e escaneie o QR com um app autenticador; a chave Base32 aparece abaixo do QR (ou em "não consegue escanear?"). Cole aqui essa chave.';

export function AuthenticationForm({ certificateId, onSaved, onGone }: { certificateId: string; onSaved(): void; onGone(): void }) {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [courts, setCourts] = useState<Tribunal[] | null>(null);
  const [courtsFailed, setCourtsFailed] = useState(false);
  const [court, setCourt] = useState('');
  const [systems, setSystems] = useState<Sistema[] | null>(null);
  const [systemsFailed, setSystemsFailed] = useState(false);
  const [chosen, setChosen] = useState<string[]>([]);
  const [key, setKey] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const systemReads = useRef(latestRequest()).current;

  const loadCourts = useCallback(async () => {
    setCourtsFailed(false);
    try {
      setCourts((await port.api.listTribunais()).items);
    } catch (failure) {
      if (failureText(failure, '') !== null) setCourtsFailed(true);
    }
  }, [port]);

  useEffect(() => {
    void loadCourts();
  }, [loadCourts]);

  const loadSystems = async (tribunal: string) => {
    const isNewest = systemReads.begin();
    setSystems(null);
    setSystemsFailed(false);
    try {
      const answer = await port.api.listSistemas({ tribunal, utiliza_2fa: true });
      if (isNewest()) setSystems(answer.items);
    } catch (failure) {
      if (isNewest() && failureText(failure, '') !== null) setSystemsFailed(true);
    }
  };

  const choose = (tribunal: string) => {
    setCourt(tribunal);
    setChosen([]);
    setSystems(null);
    setSystemsFailed(false);
    setError(null);
    setSuccess(null);
    if (tribunal === '') systemReads.begin();
    else void loadSystems(tribunal);
  };

  const tick = (name: string, on: boolean) => {
    setChosen((current) => (on ? [...current.filter((item) => item !== name), name] : current.filter((item) => item !== name)));
    setSuccess(null);
  };

  const save = async () => {
    setError(null);
    setSuccess(null);
    if (normalizedTwoFactorKey(key) === null) {
      setError(KEY_FORMAT_TEXT);
      return;
    }
    setSaving(true);
    try {
      // Sent as typed: a key grouped in fours keeps its spaces, as the court portal shows it.
      await port.api.upsertAuthentications(certificateId, { tribunal: court, sistemas: chosen, secret_2fa: key });
      setKey('');
      setSuccess(`Autenticação configurada para ${court}.`);
      onSaved();
    } catch (failure) {
      if (failure instanceof ApiError && failure.code === 'certificate_not_found') onGone();
      else setError(failureText(failure, 'Não foi possível configurar a autenticação.', certificateErrorText));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div role="group" aria-label="Configurar autenticação (2FA)" className="flex flex-col gap-2 rounded-lg bg-surface-sunken p-3">
      <h3 className="m-0 text-xs font-semibold text-ink">Configurar autenticação (2FA)</h3>
      <p className="m-0 text-xs text-ink-secondary">
        O Escavador gera o código 2FA no login do tribunal a partir desta chave — o Norvalesk nunca a exibe nem a guarda.
      </p>
      {courtsFailed && (
        <p role="alert" className="m-0 flex items-center gap-2 text-xs text-danger">
          Não foi possível carregar os tribunais.
          <Button size="sm" onClick={() => void loadCourts()}>
            Tentar de novo
          </Button>
        </p>
      )}
      <label className="flex flex-col gap-1 text-xs font-medium text-ink-secondary">
        <span>Tribunal</span>
        <select aria-label="Tribunal da autenticação" className={INPUT} value={court} disabled={courts === null} onChange={(event) => choose(event.target.value)}>
          <option value="">{courts === null ? 'Carregando tribunais…' : 'Escolha o tribunal'}</option>
          {(courts ?? []).map((item) => (
            <option key={item.sigla} value={item.sigla}>
              {item.nome ? `${item.sigla} — ${item.nome}` : item.sigla}
            </option>
          ))}
        </select>
      </label>
      {court !== '' && (
        <fieldset className="m-0 flex flex-col gap-1 border-0 p-0 text-xs">
          <legend className="mb-1 font-medium text-ink-secondary">Sistemas com 2FA do tribunal</legend>
          {systemsFailed ? (
            <p role="alert" className="m-0 flex items-center gap-2 text-danger">
              Não foi possível carregar os sistemas do tribunal.
              <Button size="sm" onClick={() => void loadSystems(court)}>
                Tentar de novo
              </Button>
            </p>
          ) : systems === null ? (
            <p className="m-0 text-ink-muted">Carregando sistemas…</p>
          ) : systems.length === 0 ? (
            <p className="m-0 text-ink-muted">Nenhum sistema com 2FA para este tribunal.</p>
          ) : (
            systems.map((item) => (
              <label key={item.sistema_nome} className="flex items-center gap-2">
                <input
                  type="checkbox"
                  aria-label={`Sistema ${item.sistema_nome}`}
                  checked={chosen.includes(item.sistema_nome)}
                  onChange={(event) => tick(item.sistema_nome, event.target.checked)}
                />
                {item.sistema_nome}
              </label>
            ))
          )}
        </fieldset>
      )}
      <label className="flex flex-col gap-1 text-xs font-medium text-ink-secondary">
        <span>Chave 2FA (Base32 do QR de MFA)</span>
        <input
          type="password"
          aria-label="Chave 2FA do tribunal"
          className={`${INPUT} ${MONO}`}
          autoComplete="off"
          spellCheck={false}
          value={key}
          onKeyDown={(event) => {
            if (event.key === 'Enter') event.preventDefault();
          }}
          onChange={(event) => {
            setKey(event.target.value);
            setSuccess(null);
          }}
        />
        <span className="font-normal text-ink-muted">{HELP}</span>
      </label>
      <Messages error={error} success={success} />
      <div className="flex justify-end">
        <Button size="sm" variant="primary" disabled={saving || court === '' || chosen.length === 0 || key === ''} onClick={() => void save()}>
          {saving ? 'Salvando…' : 'Configurar autenticação'}
        </Button>
      </div>
    </div>
  );
}

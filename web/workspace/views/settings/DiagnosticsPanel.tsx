// The state of the service's back-end components, checked afresh on open and on demand.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { AgentDiagnostics } from '../../../shared/api';
import { latestRequest } from '../../stores/latest-request';
import { useSettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { Messages, Panel, useFailureText } from './Panel';

const FAILED = 'Não foi possível ler o estado dos serviços.';

function diagnosticRows(answer: AgentDiagnostics, address: string) {
  const { configured, reachable, urlHost } = answer.legalMcp;
  let agent = `sem resposta — ${urlHost}`;
  if (!configured) agent = 'não configurado no servidor';
  else if (reachable) agent = `operacional — ${urlHost}`;
  return [
    { label: 'API do Norvalesk', healthy: true, value: `conectado — ${address}` },
    { label: 'Agente (legal-mcp)', healthy: configured && reachable, value: agent },
    {
      label: 'Dados processuais (Escavador)',
      healthy: answer.escavador.configured,
      value: answer.escavador.configured ? 'configurado no servidor' : 'não configurado no servidor',
    },
  ];
}

export function DiagnosticsPanel() {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [address] = useState(() => port.config.apiBaseUrl);
  const [answer, setAnswer] = useState<AgentDiagnostics | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const reads = useRef(latestRequest()).current;

  const check = useCallback(async () => {
    const isNewest = reads.begin();
    setBusy(true);
    setError(null);
    try {
      const fresh = await port.api.getAgentDiagnostics(true);
      if (isNewest()) setAnswer(fresh);
    } catch (failure) {
      if (isNewest()) setError(failureText(failure, FAILED, () => FAILED));
    } finally {
      if (isNewest()) setBusy(false);
    }
  }, [port]);

  useEffect(() => {
    void check();
  }, [check]);

  return (
    <Panel
      title="Diagnóstico"
      action={
        <Button size="sm" onClick={() => void check()} disabled={busy}>
          {busy ? 'Verificando…' : 'Atualizar'}
        </Button>
      }
    >
      {answer && (
        <ul aria-label="Estado dos serviços" className="m-0 flex list-none flex-col gap-2 p-0">
          {diagnosticRows(answer, address).map((row) => (
            <li key={row.label} className="flex items-center gap-3 text-[13px]">
              <span className="w-52 shrink-0 text-ink-secondary">{row.label}</span>
              <span
                aria-label={row.healthy ? 'saudável' : 'atenção'}
                className={`size-2 shrink-0 rounded-full ${row.healthy ? 'bg-success' : 'bg-amber-500'}`}
              />
              <span className="min-w-0 truncate font-mono text-xs text-ink" title={row.value}>
                {row.value}
              </span>
            </li>
          ))}
        </ul>
      )}
      <Messages error={error} />
    </Panel>
  );
}

// The organisation's agent settings: answer model, passages per answer, jurisdiction, time-out.
import { useState, type FormEvent } from 'react';
import type { AgentSettings } from '../../../shared/api';
import { useSettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { Field, INPUT, MONO, Messages, Panel, useFailureText, usePanelLoad } from './Panel';
import { ANSWER_TIMEOUTS_MS, formatFullDateTime, withStored } from './settings-format';

const LOAD_FAILED = 'Não foi possível carregar as configurações do agente.';

export function AgentPanel() {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [settings, setSettings] = useState<AgentSettings | null>(null);
  const [models, setModels] = useState<string[]>([]);
  const [model, setModel] = useState('');
  const [topK, setTopK] = useState('8');
  const [jurisdiction, setJurisdiction] = useState('BR');
  const [timeoutMs, setTimeoutMs] = useState(45000);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const { loadError } = usePanelLoad(
    () => Promise.all([port.api.getSettings(), port.api.getAgentDiagnostics()]),
    ([stored, diagnostics]) => {
      setSettings(stored);
      setModels(diagnostics.models);
      setModel(stored.qa_model ?? '');
      setTopK(String(stored.top_k));
      setJurisdiction(stored.jurisdiction);
      setTimeoutMs(stored.timeout_ms);
    },
    LOAD_FAILED,
    [port],
  );

  const save = async (event: FormEvent) => {
    event.preventDefault();
    const passages = Number(topK);
    // The field's own bounds, also when the submission skips the browser's validation.
    if (topK.trim() === '' || !Number.isInteger(passages) || passages < 1 || passages > 20) return;
    setSaving(true);
    setError(null);
    setSuccess(null);
    try {
      const answer = await port.api.putSettings({ qa_model: model === '' ? null : model, top_k: passages, jurisdiction, timeout_ms: timeoutMs });
      setSettings(answer);
      setSuccess(`Salvo${answer.updated_by ? ` por ${answer.updated_by}` : ''} e aplicado a partir da próxima pergunta.`);
    } catch (failure) {
      setError(failureText(failure, 'Não foi possível salvar as configurações.'));
    } finally {
      setSaving(false);
    }
  };

  // A stored value outside the offered lists stays choosable instead of being replaced silently.
  const modelOptions = settings ? withStored(models, settings.qa_model ?? '').filter((id) => id !== '') : models;
  const timeoutOptions = settings ? withStored(ANSWER_TIMEOUTS_MS, settings.timeout_ms) : ANSWER_TIMEOUTS_MS;

  return (
    <Panel
      title="Agente jurídico"
      description="Como o Ilvara responde: o modelo que produz a resposta (catálogo aprovado para este ambiente), quantos trechos da base jurídica alimentam cada resposta e o tempo máximo de espera."
    >
      <form onSubmit={(event) => void save(event)} className="flex flex-col gap-3">
        {settings && (
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label="Modelo da resposta">
              <select className={INPUT} value={model} onChange={(event) => setModel(event.target.value)}>
                <option value="">Padrão do serviço</option>
                {modelOptions.map((id) => (
                  <option key={id} value={id}>
                    {id}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Tempo máximo de resposta">
              <select className={INPUT} value={timeoutMs} onChange={(event) => setTimeoutMs(Number(event.target.value))}>
                {timeoutOptions.map((ms) => (
                  <option key={ms} value={ms}>
                    {`${Math.floor(ms / 1000)} segundos`}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Trechos da base por resposta (top_k)">
              <input className={INPUT} type="number" min={1} max={20} step={1} required value={topK} onChange={(event) => setTopK(event.target.value)} />
            </Field>
            <Field label="Jurisdição (vazio desliga o filtro)">
              <input className={`${INPUT} ${MONO}`} maxLength={8} value={jurisdiction} onChange={(event) => setJurisdiction(event.target.value)} />
            </Field>
          </div>
        )}
        <Messages error={loadError ?? error} success={success} />
        <div className="flex items-center justify-between gap-3">
          <span className="text-xs text-ink-muted">
            {settings?.updated_at ? `Última alteração: ${formatFullDateTime(settings.updated_at)}` : settings ? 'Nenhuma alteração salva ainda — vale o padrão.' : ''}
          </span>
          <Button type="submit" variant="primary" disabled={saving || settings === null}>
            {saving ? 'Salvando…' : 'Salvar'}
          </Button>
        </div>
      </form>
    </Panel>
  );
}

// Which service address the app talks to: the installation's default or this device's override.
import { useRef, useState, type FormEvent } from 'react';
import { parseServiceAddress, stripTrailingSlashes } from '../../../shared/service-address';
import { useSettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { INPUT, MONO, Messages, Panel } from './Panel';

const INVALID = 'Endereço inválido: use https:// (http só em localhost).';

export function ConnectionPanel() {
  const port = useSettingsPort();
  const fallback = port.config.buildTimeApiBaseUrl;
  const [field, setField] = useState(() => port.readOverride() ?? '');
  const [testing, setTesting] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const override = port.readOverride();
  const inForce = override ?? fallback;
  const candidate = stripTrailingSlashes(field.trim());
  // Each test takes a ticket and an edit voids it: a late answer belongs to an address no longer typed.
  const newestTest = useRef(0);

  const edit = (value: string) => {
    newestTest.current += 1;
    setField(value);
    setTesting(false);
    setResult(null);
    setMessage(null);
  };

  const test = async () => {
    const ticket = ++newestTest.current;
    setTesting(true);
    setResult(null);
    setMessage(null);
    const probe = await port.probe(candidate);
    if (ticket !== newestTest.current) return;
    setTesting(false);
    setResult(probe.ok ? { ok: true, text: `A API respondeu em ${probe.latencyMs} ms.` } : { ok: false, text: `Sem resposta da API: ${probe.detail}` });
  };

  const save = (event: FormEvent) => {
    event.preventDefault();
    if (candidate === '' || candidate === inForce) return;
    setResult(null);
    if (candidate === fallback) {
      port.writeOverride(null);
      setMessage({ ok: true, text: 'Conexão restaurada para o padrão da instalação.' });
      return;
    }
    // An address every reader would ignore is not stored: saying "updated" would be false.
    if (parseServiceAddress(candidate) === null) {
      setMessage({ ok: false, text: INVALID });
      return;
    }
    port.writeOverride(candidate);
    setMessage({ ok: true, text: 'Conexão atualizada. As próximas requisições usam este endereço.' });
  };

  const lines = [result, message].filter((line) => line !== null);
  return (
    <Panel
      title="Conexão da API"
      badge={{ text: override !== null ? 'Override deste dispositivo' : 'Padrão da instalação', tone: override !== null ? 'gold' : 'neutral' }}
      description={`Endereço da API que este app consulta. O padrão vem da instalação (${fallback}); um override é útil quando o app foi instalado apontando para um host que mudou.`}
    >
      <form onSubmit={save} className="flex flex-col gap-3">
        <input
          aria-label="Endereço da API"
          className={`${INPUT} ${MONO}`}
          value={field}
          onChange={(event) => edit(event.target.value)}
          placeholder="https://api.norvalesk.com.br"
          spellCheck={false}
          autoComplete="off"
        />
        <div className="flex justify-end gap-2">
          <Button onClick={() => void test()} disabled={testing || candidate === ''}>
            {testing ? 'Testando…' : 'Testar'}
          </Button>
          <Button type="submit" variant="primary" disabled={candidate === '' || candidate === inForce}>
            Salvar conexão
          </Button>
        </div>
        {lines.map((line) => (
          <Messages key={line.text} error={line.ok ? null : line.text} success={line.ok ? line.text : null} />
        ))}
      </form>
    </Panel>
  );
}

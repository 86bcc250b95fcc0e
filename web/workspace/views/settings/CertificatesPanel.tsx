// The A1 certificates registered with the court-data provider: their validity, registration,
// removal, court authentications and, at the bottom, court records fetched with them.
import { useState, type FormEvent } from 'react';
import type { Certificate } from '../../../shared/api';
import { certificateErrorText } from '../../../shared/errors';
import { useSettingsPort } from '../../stores/settings-port';
import { Badge, Button } from '../../ui';
import { AutosBlock } from './AutosBlock';
import { CertificateItem } from './CertificateItem';
import { Field, INPUT, Messages, Panel, useFailureText, usePanelLoad } from './Panel';
import { certificateSummary } from './settings-format';

const LOAD_FAILED = 'Não foi possível carregar os certificados registrados.';

export function CertificatesPanel() {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [certificates, setCertificates] = useState<Certificate[] | null>(null);
  const [file, setFile] = useState<File | null>(null);
  const [password, setPassword] = useState('');
  const [chooserKey, setChooserKey] = useState(0);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const { load, loadError } = usePanelLoad(() => port.api.listCertificates(), (answer) => setCertificates(answer.items), LOAD_FAILED, [port]);

  const register = async (event: FormEvent) => {
    event.preventDefault();
    if (file === null || password === '' || busy) return;
    setBusy(true);
    setError(null);
    setSuccess(null);
    try {
      const answer = await port.api.uploadCertificate(file, password);
      setFile(null);
      setPassword('');
      setChooserKey((key) => key + 1);
      setSuccess(`Certificado${answer.nome ? ` "${answer.nome}"` : ''} registrado com sucesso.`);
      void load();
    } catch (failure) {
      setError(failureText(failure, 'Não foi possível registrar o certificado.', certificateErrorText));
    } finally {
      setBusy(false);
    }
  };

  const count = certificates?.length ?? 0;
  const summary = certificates ? certificateSummary(certificates, new Date()) : null;
  return (
    <Panel
      title="Certificado digital"
      badge={count > 0 ? { text: `${count} registrado${count > 1 ? 's' : ''}`, tone: 'neutral' } : null}
      description="O certificado A1 (e-CPF) de advogado permite consultar autos que exigem identificação no tribunal. O arquivo é enviado ao Escavador, que o guarda cifrado — a senha e o arquivo não ficam no Norvalesk."
    >
      <Messages error={loadError} />
      {certificates !== null && summary && (
        <>
          <p className="m-0 flex items-center gap-2 text-[13px] text-ink">
            <Badge tone={summary.tone}>{summary.badge}</Badge>
            <span>{summary.sentence}</span>
          </p>
          <form aria-label="Registrar certificado" onSubmit={(event) => void register(event)} className="grid gap-3 sm:grid-cols-2">
            <Field label="Arquivo do certificado (.pfx ou .p12, até 2 MB)">
              <input
                key={chooserKey}
                type="file"
                accept=".pfx,.p12"
                aria-label="Arquivo do certificado"
                onChange={(event) => {
                  setFile(event.target.files?.[0] ?? null);
                  setSuccess(null);
                }}
              />
            </Field>
            <Field label="Senha do certificado">
              <input
                className={INPUT}
                type="password"
                autoComplete="off"
                value={password}
                onChange={(event) => {
                  setPassword(event.target.value);
                  setSuccess(null);
                }}
              />
            </Field>
            <div className="flex items-center justify-between gap-3 sm:col-span-2">
              <span className="text-xs text-ink-muted">A senha viaja apenas no envio — nunca é guardada.</span>
              <Button type="submit" variant="primary" disabled={file === null || password === '' || busy}>
                {busy ? 'Registrando…' : 'Registrar certificado'}
              </Button>
            </div>
          </form>
          <Messages error={error} success={success} />
          {certificates.length > 0 && (
            <ul aria-label="Certificados registrados" className="m-0 flex list-none flex-col gap-2 p-0">
              {certificates.map((certificate) => (
                <CertificateItem key={certificate.id} certificate={certificate} onChanged={() => void load()} />
              ))}
            </ul>
          )}
          <AutosBlock />
        </>
      )}
    </Panel>
  );
}

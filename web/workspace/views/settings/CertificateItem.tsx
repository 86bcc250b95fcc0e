// One registered certificate: its header, removal, and the detail with its court authentications.
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useRef, useState } from 'react';
import { ApiError, type Certificate } from '../../../shared/api';
import { certificateErrorText, SHARED_TEXTS } from '../../../shared/errors';
import { latestRequest } from '../../stores/latest-request';
import { useSettingsPort } from '../../stores/settings-port';
import { Badge } from '../../ui';
import { AuthenticationForm } from './AuthenticationForm';
import { ConfirmAction, Messages, useFailureText } from './Panel';
import { certificateValidity, formatDate } from './settings-format';

const isGone = (failure: unknown) => failure instanceof ApiError && failure.code === 'certificate_not_found';

function authenticationLabel(item: Certificate['autenticacoes'][number]): string {
  const parts = [item.tribunal, item.sistema].filter((part): part is string => part !== null);
  let label = parts.length > 0 ? parts.join(' · ') : 'Autenticação';
  if (item.criado_em) label += ` — desde ${formatDate(item.criado_em)}`;
  if (item.atualizado_em) label += ` · atualizada em ${formatDate(item.atualizado_em)}`;
  return label;
}

export function CertificateItem({ certificate, onChanged }: { certificate: Certificate; onChanged(): void }) {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [open, setOpen] = useState(false);
  const [detail, setDetail] = useState<Certificate | null>(null);
  const [loading, setLoading] = useState(false);
  const [detailError, setDetailError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [removing, setRemoving] = useState(false);
  const [removingAuth, setRemovingAuth] = useState<{ id: string; busy: boolean } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [gone, setGone] = useState(false);
  const reads = useRef(latestRequest()).current;

  // The certificate was removed elsewhere: the list is stale, not the lawyer's action wrong.
  const stale = () => {
    setOpen(false);
    setConfirming(false);
    setGone(true);
    onChanged();
  };

  const readDetail = async () => {
    const isNewest = reads.begin();
    setLoading(true);
    setDetailError(null);
    try {
      const answer = await port.api.getCertificate(certificate.id);
      if (isNewest()) setDetail(answer);
    } catch (failure) {
      if (!isNewest()) return;
      if (isGone(failure)) stale();
      else setDetailError(failureText(failure, 'Não foi possível carregar o detalhe do certificado.', certificateErrorText));
    } finally {
      if (isNewest()) setLoading(false);
    }
  };

  const toggle = () => {
    if (open) {
      setOpen(false);
      return;
    }
    setOpen(true);
    void readDetail();
  };

  const remove = async () => {
    setRemoving(true);
    setError(null);
    try {
      await port.api.removeCertificate(certificate.id);
      onChanged();
    } catch (failure) {
      if (isGone(failure)) stale();
      else setError(failureText(failure, 'Não foi possível remover o certificado.', certificateErrorText));
    } finally {
      setRemoving(false);
    }
  };

  const removeAuthentication = async (authenticationId: string) => {
    setRemovingAuth({ id: authenticationId, busy: true });
    setError(null);
    try {
      await port.api.removeAuthentication(certificate.id, authenticationId);
      setRemovingAuth(null);
      await readDetail();
    } catch (failure) {
      setRemovingAuth({ id: authenticationId, busy: false });
      if (isGone(failure)) stale();
      else setError(failureText(failure, 'Não foi possível remover a autenticação.', certificateErrorText));
    }
  };

  const validity = certificateValidity(certificate.expira_em, new Date());
  const Chevron = open ? ChevronDown : ChevronRight;
  const name = certificate.nome ?? 'Certificado sem nome';
  return (
    <li className="rounded-lg border border-line px-3 py-2 text-[13px]">
      <div className="flex items-center gap-3">
        <button type="button" aria-expanded={open} onClick={toggle} className="flex min-w-0 flex-1 cursor-pointer items-center gap-2 bg-transparent p-0 text-left">
          <Chevron aria-hidden="true" size={14} />
          <span className="truncate font-medium text-ink">{name}</span>
          <span className="text-xs text-ink-muted">{certificate.cpf ? `CPF ${certificate.cpf}` : 'CPF não informado'}</span>
        </button>
        {validity.tone ? <Badge tone={validity.tone}>{validity.text}</Badge> : <span className="text-xs text-ink-muted">{validity.text}</span>}
        <ConfirmAction
          label="Remover"
          confirmLabel="Confirmar remoção"
          busyLabel="Removendo…"
          open={confirming}
          busy={removing}
          onOpen={() => setConfirming(true)}
          onCancel={() => setConfirming(false)}
          onConfirm={() => void remove()}
        />
      </div>
      {open && (
        <div className="mt-3 flex flex-col gap-2 border-t border-line pt-3">
          {detail === null && loading && <p className="m-0 text-ink-muted">Carregando autenticações…</p>}
          {detail && (
            <dl className="m-0 grid grid-cols-[max-content_1fr] gap-x-3 gap-y-1">
              <dt className="text-ink-muted">Titular</dt>
              <dd className="m-0">{detail.nome ?? 'Certificado sem nome'}</dd>
              <dt className="text-ink-muted">CPF</dt>
              <dd className="m-0">{detail.cpf ?? 'não informado'}</dd>
              <dt className="text-ink-muted">Validade</dt>
              <dd className="m-0">{detail.expira_em ? formatDate(detail.expira_em) : 'não informada'}</dd>
              <dt className="text-ink-muted">Autenticações</dt>
              <dd className="m-0">
                {detail.autenticacoes.length === 0 ? (
                  'Nenhuma autenticação de tribunal configurada ainda.'
                ) : (
                  <ul aria-label="Autenticações" className="m-0 flex list-none flex-col gap-1 p-0">
                    {detail.autenticacoes.map((item) => (
                      <li key={item.id} className="flex items-center justify-between gap-2">
                        <span>{authenticationLabel(item)}</span>
                        <ConfirmAction
                          label="Remover"
                          confirmLabel="Confirmar remoção"
                          busyLabel="Removendo…"
                          open={removingAuth?.id === item.id}
                          busy={removingAuth?.id === item.id && removingAuth.busy}
                          onOpen={() => setRemovingAuth({ id: item.id, busy: false })}
                          onCancel={() => setRemovingAuth(null)}
                          onConfirm={() => void removeAuthentication(item.id)}
                        />
                      </li>
                    ))}
                  </ul>
                )}
              </dd>
            </dl>
          )}
          <Messages error={detailError} />
          <AuthenticationForm certificateId={certificate.id} onSaved={() => void readDetail()} onGone={stale} />
        </div>
      )}
      <Messages error={error} />
      {gone && <p role="status" className="m-0 mt-2 text-xs text-warning">{SHARED_TEXTS.certificateNotFound}</p>}
    </li>
  );
}

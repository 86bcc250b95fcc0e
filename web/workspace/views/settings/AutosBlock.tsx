// Court records ("autos") of one process fetched with the certificate: request, a status checked
// by hand, and the documents to download. Nothing is polled.
import { useRef, useState } from 'react';
import { ApiError, type AutosDocument, type AutosStatus } from '../../../shared/api';
import { caseRecordsErrorText } from '../../../shared/errors';
import { latestRequest } from '../../stores/latest-request';
import { useSettingsPort } from '../../stores/settings-port';
import { Badge, Button } from '../../ui';
import { INPUT, MONO, Messages, useFailureText } from './Panel';
import { autosFileName, autosStatusView, formatTimeOfDay } from './settings-format';

// The documents shown belong to the process they were loaded for; a download names that process.
interface DocumentList {
  cnj: string;
  items: AutosDocument[] | null;
  failed: boolean;
}

export function AutosBlock() {
  const port = useSettingsPort();
  const failureText = useFailureText();
  const [typed, setTyped] = useState('');
  const [current, setCurrent] = useState<string | null>(null);
  const [status, setStatus] = useState<{ value: AutosStatus; at: Date } | null>(null);
  const [documents, setDocuments] = useState<DocumentList | null>(null);
  const [running, setRunning] = useState<'request' | 'status' | null>(null);
  const [downloading, setDownloading] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const documentLoads = useRef(latestRequest()).current;

  const loadDocuments = async (cnj: string) => {
    const isNewest = documentLoads.begin();
    setDocuments({ cnj, items: null, failed: false });
    try {
      const answer = await port.api.listAutosDocuments(cnj);
      if (isNewest()) setDocuments({ cnj, items: answer.items, failed: false });
    } catch (failure) {
      if (isNewest() && failureText(failure, '') !== null) setDocuments({ cnj, items: null, failed: true });
    }
  };

  const apply = (cnj: string, value: AutosStatus) => {
    setStatus({ value, at: new Date() });
    if (value.status === 'SUCESSO') {
      void loadDocuments(cnj);
    } else {
      documentLoads.begin();
      setDocuments(null);
    }
  };

  const request = async () => {
    const cnj = typed.trim();
    setRunning('request');
    setError(null);
    setSuccess(null);
    try {
      const answer = await port.api.requestAutos(cnj);
      setCurrent(cnj);
      setSuccess('Solicitação enviada ao Escavador.');
      apply(cnj, answer);
    } catch (failure) {
      setError(failureText(failure, 'Não foi possível solicitar os autos.', caseRecordsErrorText));
    } finally {
      setRunning(null);
    }
  };

  const check = async () => {
    if (current === null) return;
    const cnj = current;
    setRunning('status');
    setError(null);
    setSuccess(null);
    try {
      apply(cnj, await port.api.getAutosStatus(cnj));
    } catch (failure) {
      setError(failureText(failure, 'Não foi possível verificar o status dos autos.', caseRecordsErrorText));
    } finally {
      setRunning(null);
    }
  };

  const download = async (cnj: string, document: AutosDocument) => {
    setDownloading(document.id);
    setError(null);
    setSuccess(null);
    try {
      await port.api.downloadAutosDocument(cnj, document.id, autosFileName(document), port.saveFile);
    } catch (failure) {
      const text = failureText(failure, 'Não foi possível baixar o documento.', caseRecordsErrorText);
      if (text !== null) setError(text);
      if (failure instanceof ApiError && failure.code === 'certificate_not_found') void loadDocuments(cnj);
    } finally {
      setDownloading(null);
    }
  };

  const view = status ? autosStatusView(status.value) : null;
  const showDocuments = status?.value.status === 'SUCESSO' && documents !== null;
  return (
    <div role="group" aria-label="Autos com certificado" className="flex flex-col gap-2 border-t border-line pt-3">
      <h3 className="m-0 text-xs font-semibold text-ink">Autos com certificado</h3>
      <p className="m-0 text-xs text-ink-secondary">
        Solicite os autos de um processo pelo CNJ. O pedido usa o certificado e a autenticação 2FA configurados acima; o status é verificado por você — nada é consultado em segundo plano.
      </p>
      <div className="flex gap-2">
        <input
          aria-label="CNJ do processo para autos"
          className={`${INPUT} ${MONO} flex-1`}
          placeholder="00000000-00.0000.0.00.0000"
          spellCheck={false}
          autoComplete="off"
          value={typed}
          onKeyDown={(event) => {
            if (event.key === 'Enter') event.preventDefault();
          }}
          onChange={(event) => setTyped(event.target.value)}
        />
        <Button variant="primary" disabled={running !== null || typed.trim() === ''} onClick={() => void request()}>
          {running === 'request' ? 'Solicitando…' : 'Solicitar autos'}
        </Button>
      </div>
      {view && status && current !== null && (
        <div className="flex items-center gap-2 text-xs">
          <Badge tone={view.tone}>{view.badge}</Badge>
          <span className="min-w-0 flex-1">
            {view.sentence} · Última verificação: {formatTimeOfDay(status.at)}
          </span>
          <Button size="sm" disabled={running !== null} onClick={() => void check()}>
            {running === 'status' ? 'Verificando…' : 'Verificar status'}
          </Button>
        </div>
      )}
      {showDocuments && documents.failed && (
        <p role="alert" className="m-0 flex items-center gap-2 text-xs text-danger">
          Não foi possível carregar os documentos do autos.
          <Button size="sm" onClick={() => void loadDocuments(documents.cnj)}>
            Tentar de novo
          </Button>
        </p>
      )}
      {showDocuments && !documents.failed && documents.items === null && <p className="m-0 text-xs text-ink-muted">Carregando documentos…</p>}
      {showDocuments && documents.items?.length === 0 && <p className="m-0 text-xs text-ink-muted">Nenhum documento no autos.</p>}
      {showDocuments && documents.items !== null && documents.items.length > 0 && (
        <ul aria-label="Documentos dos autos" className="m-0 flex list-none flex-col gap-1 p-0">
          {documents.items.map((item) => (
            <li key={item.id} className="flex items-center justify-between gap-2 text-xs">
              <span className="truncate">{item.nome ?? `Documento ${item.id}`}</span>
              <Button size="sm" disabled={downloading !== null} onClick={() => void download(documents.cnj, item)}>
                {downloading === item.id ? 'Baixando…' : 'Baixar'}
              </Button>
            </li>
          ))}
        </ul>
      )}
      <Messages error={error} success={success} />
    </div>
  );
}

// The card on which the lawyer grants or refuses the agent's request to work on the computer:
// which windows it may read and the session's limits.
import { CircleCheck, Monitor, TriangleExclamationPoint } from 'lucide-react';
import { useId, useState } from 'react';
import type { SessionAnswerOptions, SessionRequest } from '../../stores/desktop-session-types';
import { Button } from '../../ui';
import { DURATION_CHOICES, durationLabel, nearestDuration, readCount, splitDomains, windowLabel } from './approval-form';

const TITLE = 'Autorização de acesso ao computador';

const STATUS_TEXTS: Record<string, string> = {
  approved: 'Sessão autorizada — o agente opera o computador apenas dentro do escopo concedido.',
  refused: 'Sessão recusada — nenhuma janela do seu computador será lida.',
  expired: 'O pedido de autorização expirou sem resposta — nenhuma sessão foi concedida.',
};

const FIELD = 'mt-1 w-full rounded-lg border border-line-strong bg-surface px-2.5 py-1.5 text-xs text-ink disabled:opacity-60';
const LABEL = 'mt-3 block text-xs font-medium text-ink-secondary';

export interface SessionApprovalCardProps {
  request: SessionRequest;
  onRespond(approved: boolean, options: SessionAnswerOptions): Promise<void>;
}

function StatusLine({ request }: { request: SessionRequest }) {
  const approved = request.status === 'approved';
  const Mark = approved ? CircleCheck : TriangleExclamationPoint;
  const text = request.error ?? STATUS_TEXTS[request.status] ?? 'Pedido encerrado.';
  return (
    <p className={`mt-3 mb-0 flex items-center gap-1.5 text-xs ${approved ? 'text-success' : 'text-warning'}`}>
      <Mark aria-hidden className="size-3.5 shrink-0" />
      {text}
    </p>
  );
}

export function SessionApprovalCard({ request, onRespond }: SessionApprovalCardProps) {
  const ids = useId();
  const [chosen, setChosen] = useState<number[]>([]);
  const [domains, setDomains] = useState('');
  const [durationMs, setDurationMs] = useState(() => nearestDuration(request.defaults.durationMs));
  const [maxRounds, setMaxRounds] = useState(() => String(request.defaults.maxRounds));
  const [fullscreen, setFullscreen] = useState(false);
  const proposedFrames = request.defaults.visionFrames;
  const [visionFrames, setVisionFrames] = useState(() => (proposedFrames === undefined ? '' : String(proposedFrames)));
  // One answer at a time: a second press would answer twice.
  const [answering, setAnswering] = useState(false);

  const pending = request.status === 'pending';
  const rounds = readCount(maxRounds);
  const frames = visionFrames.trim() === '' ? undefined : readCount(visionFrames);
  const canApprove = chosen.length > 0 && rounds !== null && frames !== null;

  const toggle = (id: number, on: boolean) => setChosen((list) => (on ? [...list.filter((item) => item !== id), id] : list.filter((item) => item !== id)));

  const answer = async (approved: boolean) => {
    setAnswering(true);
    try {
      if (!approved) await onRespond(false, {});
      else {
        const options: SessionAnswerOptions = { windowIds: chosen, domains: splitDomains(domains), durationMs, maxRounds: rounds!, fullscreen };
        if (frames !== undefined && frames !== null) options.visionFrames = frames;
        await onRespond(true, options);
      }
    } finally {
      setAnswering(false);
    }
  };

  return (
    <section aria-label={TITLE} className="rounded-xl border border-primary-200 bg-surface-tint p-4 shadow-card">
      <h3 className="m-0 flex items-center gap-2 text-sm font-semibold text-ink">
        <Monitor aria-hidden className="size-4 text-primary-700" />
        {TITLE}
      </h3>
      <p className="mt-1 mb-0 text-xs text-ink-secondary">
        O agente pediu acesso ao seu computador. Escolha as janelas que ele pode ler, e ajuste os limites da sessão antes de aprovar. Nada é
        executado sem a sua autorização.
      </p>
      <fieldset disabled={!pending} className="m-0 mt-3 min-w-0 border-0 p-0">
        <legend className="p-0 text-xs font-medium text-ink-secondary">
          Janelas concedidas ({chosen.length} de {request.windows.length})
        </legend>
        {request.windows.length === 0 ? (
          <p className="mt-1 mb-0 text-xs text-ink-muted">Nenhuma janela listada — recuse e peça novamente com o computador aberto.</p>
        ) : (
          <ul className="m-0 mt-1 flex list-none flex-col gap-1 p-0">
            {request.windows.map((window) => (
              <li key={window.window_id}>
                <label className="flex items-center gap-2 text-xs text-ink">
                  <input type="checkbox" checked={chosen.includes(window.window_id)} onChange={(event) => toggle(window.window_id, event.target.checked)} />
                  <span className="truncate">{windowLabel(window)}</span>
                  {window.available === false && ' '}
                  {window.available === false && <span className="text-[11px] text-warning">fora da tela</span>}
                </label>
              </li>
            ))}
          </ul>
        )}
        <label htmlFor={`${ids}-domains`} className={LABEL}>
          Domínios permitidos (separados por vírgula; opcional)
        </label>
        <textarea
          id={`${ids}-domains`}
          rows={2}
          className={FIELD}
          placeholder="pje.trf1.jus.br, esaj.tjsp.jus.br"
          value={domains}
          onChange={(event) => setDomains(event.target.value)}
        />
        <div className="grid grid-cols-2 gap-3">
          <div>
            <label htmlFor={`${ids}-duration`} className={LABEL}>
              Duração da sessão
            </label>
            <select id={`${ids}-duration`} className={FIELD} value={durationMs} onChange={(event) => setDurationMs(Number(event.target.value))}>
              {DURATION_CHOICES.map((ms) => (
                <option key={ms} value={ms}>
                  {durationLabel(ms)}
                </option>
              ))}
            </select>
          </div>
          <div>
            <label htmlFor={`${ids}-rounds`} className={LABEL}>
              Máximo de chamadas
            </label>
            <input id={`${ids}-rounds`} type="number" min={1} max={100} step={1} className={FIELD} value={maxRounds} onChange={(event) => setMaxRounds(event.target.value)} />
          </div>
        </div>
        <label className="mt-3 flex items-center gap-2 text-xs font-medium text-ink">
          <input type="checkbox" checked={fullscreen} onChange={(event) => setFullscreen(event.target.checked)} aria-describedby={`${ids}-fullscreen`} />
          Ver a tela inteira
        </label>
        <p id={`${ids}-fullscreen`} className="mt-1 mb-0 text-[11px] text-ink-muted">
          Se você autorizar, o modelo de visão receberá um quadro da sua tela inteira — pode conter dados de outras janelas. Sem esta opção, o
          agente só enxerga as janelas que você conceder acima.
        </p>
        <label htmlFor={`${ids}-frames`} className={LABEL}>
          Quadros de visão (capturas de pixels; opcional)
        </label>
        <input
          id={`${ids}-frames`}
          type="number"
          min={1}
          max={50}
          step={1}
          className={FIELD}
          placeholder={proposedFrames === undefined ? 'padrão do servidor' : String(proposedFrames)}
          value={visionFrames}
          onChange={(event) => setVisionFrames(event.target.value)}
        />
      </fieldset>
      {pending ? (
        <>
          {request.error !== null && request.error !== '' && (
            <p role="alert" className="mt-3 mb-0 flex items-center gap-1.5 text-xs text-danger">
              <TriangleExclamationPoint aria-hidden className="size-3.5 shrink-0" />
              {request.error}
            </p>
          )}
          <div className="mt-3 flex gap-2">
            <Button variant="primary" size="sm" disabled={!canApprove || answering} onClick={() => void answer(true)}>
              Aprovar sessão
            </Button>
            <Button size="sm" disabled={answering} onClick={() => void answer(false)}>
              Recusar
            </Button>
          </div>
          <p className="mt-2 mb-0 text-[11px] text-ink-muted">O agente só enxerga o que você conceder.</p>
        </>
      ) : (
        <StatusLine request={request} />
      )}
    </section>
  );
}

// The live desktop session: its state, budget, the agent's latest action, its history and the
// lawyer's four controls.
import { Hand, OctagonX, Pause, Play, TriangleExclamationPoint } from 'lucide-react';
import { useState } from 'react';
import type { DesktopSessionView, SessionControlAction } from '../../stores/desktop-session-types';
import { Badge, Button, type BadgeTone } from '../../ui';
import { SessionActionList } from './SessionActionList';
import { actionLabel, clockTime, kindWord, liveStateWord } from './session-words';

const TITLE = 'Sessão ao vivo no seu computador';

const BADGES: Record<string, [string, BadgeTone]> = {
  active: ['Sessão ativa', 'success'],
  paused: ['Pausada pelo advogado', 'warning'],
  taken_over: ['Controle assumido', 'info'],
  closed: ['Sessão encerrada', 'neutral'],
};

export interface SessionMonitorProps {
  view: DesktopSessionView;
  taskLabel: string | null;
  parked: boolean;
  onControl(action: SessionControlAction): Promise<void>;
}

function visionLine(view: DesktopSessionView): string | null {
  const parts: string[] = [];
  if (view.visionFrames !== undefined && view.framesUsed !== undefined) parts.push(`Visão: ${view.framesUsed} de ${view.visionFrames} quadros de pixels`);
  if (view.fullscreen !== undefined) parts.push(`tela inteira: ${view.fullscreen ? 'concedida' : 'não concedida'}`);
  return parts.length === 0 ? null : parts.join(' · ');
}

function LiveFrame({ view }: { view: DesktopSessionView }) {
  const action = view.lastAction;
  return (
    <div className="mt-3 rounded-lg border border-line bg-surface p-3">
      <p className="m-0 text-[11px] font-semibold tracking-wide text-ink-muted uppercase">Quadro ao vivo</p>
      {action === null ? (
        <p className="mt-1 mb-0 text-xs text-ink-secondary">Nenhuma ação executada até agora — o agente está planejando.</p>
      ) : (
        <>
          <p className="mt-1 mb-0 text-xs text-ink">
            {actionLabel(action.tool)} ({kindWord(action.kind)} · {liveStateWord(action.state)})
          </p>
          {action.digest !== '' && action.digest !== undefined && <p className="mt-1 mb-0 text-[11px] break-words text-ink-muted">{action.digest}</p>}
        </>
      )}
    </div>
  );
}

export function SessionMonitor({ view, taskLabel, parked, onControl }: SessionMonitorProps) {
  // The pressed control waits for its answer before it can be pressed again.
  const [sending, setSending] = useState<ReadonlySet<SessionControlAction>>(() => new Set());
  const control = async (action: SessionControlAction) => {
    setSending((current) => new Set(current).add(action));
    try {
      await onControl(action);
    } finally {
      setSending((current) => {
        const next = new Set(current);
        next.delete(action);
        return next;
      });
    }
  };
  const { lifecycle } = view;
  const [badge, tone] = BADGES[lifecycle] ?? BADGES.active!;
  const vision = visionLine(view);
  // Stop stays at hand while another control is on its way.
  const busy = [...sending].some((action) => action !== 'stop');

  return (
    <section aria-label={TITLE} className="rounded-xl border border-line bg-surface-tint p-4 shadow-card">
      <h3 className="m-0 text-sm font-semibold text-ink">{TITLE}</h3>
      <div className="mt-2 flex flex-wrap items-center gap-2 text-xs text-ink-secondary">
        <Badge tone={tone}>{badge}</Badge>
        <span>Agente: Assistente do Ilvara</span>
        {taskLabel !== null && <span className="min-w-0 truncate">Tarefa: {taskLabel}</span>}
        {parked && <Badge tone="gold">Aguardando sua aprovação</Badge>}
      </div>
      <p className="mt-2 mb-0 text-xs text-ink">
        {view.roundsUsed} de {view.maxRounds} chamadas · término previsto {clockTime(view.deadlineAt)}
      </p>
      {vision !== null && <p className="mt-1 mb-0 text-xs text-ink-secondary">{vision}</p>}
      <LiveFrame view={view} />
      <SessionActionList view={view} />
      {view.error !== null && view.error !== '' ? (
        <p role="alert" className="mt-3 mb-0 flex items-center gap-1.5 text-xs text-danger">
          <TriangleExclamationPoint aria-hidden className="size-3.5 shrink-0" />
          {view.error}
        </p>
      ) : (
        view.desktopDelivery === 'lost' && (
          <p className="mt-3 mb-0 text-xs text-warning">
            O computador não recebeu o comando — o controle já vale pela ponte, e a máquina alcança esse estado quando reconectar.
          </p>
        )
      )}
      <div className="mt-3 flex flex-wrap gap-2">
        <Button size="sm" aria-label="Pausar sessão" disabled={busy || ['closed', 'paused', 'taken_over'].includes(lifecycle)} onClick={() => void control('pause')}>
          <Pause aria-hidden className="size-3.5" />
          Pausar
        </Button>
        <Button size="sm" aria-label="Retomar sessão" disabled={busy || ['closed', 'active'].includes(lifecycle)} onClick={() => void control('resume')}>
          <Play aria-hidden className="size-3.5" />
          Retomar
        </Button>
        <Button size="sm" aria-label="Assumir o controle" disabled={busy || ['closed', 'taken_over'].includes(lifecycle)} onClick={() => void control('takeover')}>
          <Hand aria-hidden className="size-3.5" />
          Assumir controle
        </Button>
        <Button size="sm" variant="primary" aria-label="Parar tudo" disabled={sending.has('stop')} onClick={() => void control('stop')}>
          <OctagonX aria-hidden className="size-3.5" />
          Parar tudo — imediato
        </Button>
      </div>
      <p className="mt-2 mb-0 text-[11px] text-ink-muted">O stop interrompe na hora: nenhuma ação nova roda depois dele.</p>
    </section>
  );
}

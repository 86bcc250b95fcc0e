// "Prazos": the service's deadline analysis over every imported process, the deadlines it found
// in three urgency groups, and the lawyer's corrections.
import { CalendarClock, CircleAlert } from 'lucide-react';
import { useEffect } from 'react';
import type { Deadline } from '../../../shared/api';
import { formatCnj } from '../../../shared/utils';
import { useDeadlines, useRecords } from '../../stores/records';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { DeadlineCorrection } from './DeadlineCorrection';
import { analysisLine, daysLeftText, lengthText, urgencyGroups } from './deadline-texts';

function Introduction() {
  return (
    <p className="m-0 flex-1 text-[13px] leading-5 text-ink-secondary">
      Cada análise consulta <strong>todos os processos da base</strong> na fonte e separa por urgência: urgentes vencem em até 7
      dias ou já venceram. Tudo nasce confirmado — o <strong>Editar</strong> existe para corrigir o que o detector errar. O termo
      inicial é a publicação e o vencimento conta em <strong>dias úteis</strong>, pulando fins de semana, feriados nacionais e o
      recesso (20/12–31/1); a contagem só é em dias corridos quando a movimentação diz “corridos”. Feriados estaduais/municipais e
      pontos facultativos não estão no calendário — corrija com o <strong>Editar</strong>.
    </p>
  );
}

function detailLine(deadline: Deadline): string {
  const days = daysLeftText(deadline) || lengthText(deadline);
  const due = deadline.dueDate ? `vencimento ${deadline.dueDate} · ` : '';
  const name = deadline.caseTitle ?? `Processo ${formatCnj(deadline.cnj)}`;
  const publication = deadline.movementDate ? ` · publicação ${deadline.movementDate}` : '';
  return `${days} ${due}${name} · ${formatCnj(deadline.cnj)}${publication}`;
}

function DeadlineItem({ deadline }: { deadline: Deadline }) {
  const { deadlines: store } = useRecords();
  const correcting = useDeadlines((state) => state.correctingId === deadline.id);
  const saving = useDeadlines((state) => state.saving);
  return (
    <li className="rounded-xl border border-line bg-surface px-4 py-3">
      <div className="flex items-start gap-3">
        <div className="min-w-0 flex-1">
          <div className="text-[13px] font-medium text-ink">{deadline.description}</div>
          <div className="text-xs text-ink-muted">{detailLine(deadline)}</div>
        </div>
        {!correcting && (
          <Button variant="ghost" size="sm" disabled={saving} onClick={() => store.getState().startCorrection(deadline.id)}>
            Editar
          </Button>
        )}
      </div>
      {correcting && (
        <DeadlineCorrection
          deadline={deadline}
          saving={saving}
          onSave={(days) => void store.getState().saveCorrection(days)}
          onCancel={() => store.getState().cancelCorrection()}
        />
      )}
    </li>
  );
}

export function DeadlinesView() {
  const { deadlines: store } = useRecords();
  const deadlines = useDeadlines((state) => state.deadlines);
  const error = useDeadlines((state) => state.error);
  const analysis = useDeadlines((state) => state.analysis);
  const starting = useDeadlines((state) => state.starting);
  const running = analysis?.running === true;
  const line = analysisLine(analysis);

  useEffect(() => {
    store.getState().open();
    return () => store.getState().close();
  }, [store]);

  return (
    <div className="mx-auto grid w-full max-w-[920px] gap-4 px-6 py-6">
      <div className="flex flex-wrap items-start gap-4">
        <Introduction />
        <Button variant="primary" disabled={running || starting} onClick={() => void store.getState().analyze()}>
          {running ? 'Analisando…' : 'Analisar prazos'}
        </Button>
      </div>
      {line !== null && (
        <p role="status" className="m-0 text-[13px] text-ink-secondary">
          {line}
        </p>
      )}
      {error !== null && (
        <div className="flex items-center gap-3">
          <p role="alert" className="m-0 flex flex-1 items-center gap-2 text-[13px] text-danger">
            <CircleAlert aria-hidden="true" size={16} className="shrink-0" />
            {error}
          </p>
          <Button size="sm" onClick={() => void store.getState().loadDeadlines()}>
            Tentar de novo
          </Button>
        </div>
      )}
      {deadlines === null && error === null && <p className="m-0 text-[13px] text-ink-muted">Carregando os prazos…</p>}
      {deadlines !== null && deadlines.length === 0 && error === null && !running && (
        <EmptyState
          icon={CalendarClock}
          title="Nenhum prazo ainda"
          description="Rode a análise: todos os seus processos importados são consultados na fonte e as movimentações que mencionam prazo aparecem aqui, separadas por urgência."
        />
      )}
      {deadlines !== null &&
        urgencyGroups(deadlines).map((group) => (
          <section key={group.title} aria-label={group.title} className="grid gap-2">
            <h3 className="m-0 text-[13px] font-semibold text-ink">
              {group.title} ({group.items.length}) <span className="font-normal text-ink-muted">— {group.hint}</span>
            </h3>
            <ul className="m-0 grid list-none gap-2 p-0">
              {group.items.map((deadline) => (
                <DeadlineItem key={deadline.id} deadline={deadline} />
              ))}
            </ul>
          </section>
        ))}
    </div>
  );
}

// The monitor's history: the session's final record once it closed, else the live trail
// followed by the service's record so far.
import type { ReactNode } from 'react';
import type { DesktopSessionView, LedgerEntry } from '../../stores/desktop-session-types';
import {
  actionLabel,
  clockTime,
  decisionWord,
  entryDescription,
  kindWord,
  ledgerStateWord,
  liveStateWord,
  toolClassWord,
} from './session-words';

function entryDetail(entry: LedgerEntry): string {
  const decision = typeof entry.decision === 'string' && entry.decision !== '' ? ` · ${decisionWord(entry.decision)}` : '';
  return `${toolClassWord(entry.tool_class)} · ${ledgerStateWord(entry.state)}${decision}`;
}

function Row({ time, text, detail }: { time?: string; text: string; detail: string }) {
  return (
    <li className="flex items-baseline gap-2 border-b border-line py-1 text-xs last:border-b-0">
      {time !== undefined && <span className="w-10 shrink-0 tabular-nums text-ink-muted">{time}</span>}
      <span className="min-w-0 flex-1 truncate text-ink">{text}</span>
      <span className="shrink-0 text-[11px] text-ink-muted">{detail}</span>
    </li>
  );
}

function Listing({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="mt-3">
      <h4 className="m-0 text-xs font-semibold text-ink-secondary">{title}</h4>
      <ul aria-label={title} className="m-0 mt-1 max-h-48 list-none overflow-y-auto p-0">
        {children}
      </ul>
    </div>
  );
}

export function SessionActionList({ view }: { view: DesktopSessionView }) {
  const report = view.report ?? [];
  if (view.lifecycle === 'closed' && report.length > 0) {
    return (
      <Listing title="Histórico de ações — registro da sessão">
        {report.map((step, index) => (
          <Row
            key={index}
            time={clockTime(step.created_at)}
            text={entryDescription(step)}
            detail={`${step.agent === 'lawyer' ? 'advogado' : 'agente'} · ${entryDetail(step)}`}
          />
        ))}
      </Listing>
    );
  }
  if (view.trail.length === 0 && view.history.length === 0) return null;
  return (
    <Listing title="Histórico de ações">
      {view.trail.map((action) => (
        <Row key={`trail-${action.at}`} text={actionLabel(action.tool)} detail={`${kindWord(action.kind)} · ${liveStateWord(action.state)}`} />
      ))}
      {view.history.map((entry, index) => (
        <Row key={`history-${index}`} text={entryDescription(entry)} detail={entryDetail(entry)} />
      ))}
    </Listing>
  );
}

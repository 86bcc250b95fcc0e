// One process as the provider answered it: number, court, poles, parties and movements.
import type { ProcessRecord } from '../../../shared/api';
import { formatCnj, formatIsoDate, poleText } from '../../../shared/utils';
import { Badge } from '../../ui/Badge';

type Party = ProcessRecord['parties'][number];

function courtLine(process: ProcessRecord): string {
  return `${process.court ?? '—'}${process.courtUnit ? ` — ${process.courtUnit}` : ''}${process.state ? ` · ${process.state}` : ''}`;
}

function partyFacts(party: Party): string {
  const pieces: string[] = [];
  if (party.document) pieces.push(party.document);
  for (const role of party.roles) pieces.push(role.pole ? `${role.label} (${poleText(role.pole)})` : role.label);
  return pieces.join(' · ');
}

function Pole({ title, name }: { title: string; name: string | null }) {
  return (
    <div className="rounded-lg border border-line bg-surface-sunken px-3 py-2">
      <div className="text-[11px] font-semibold uppercase tracking-wide text-ink-muted">{title}</div>
      <div className="text-[13px] text-ink">{name ?? '—'}</div>
    </div>
  );
}

export function ProcessResult({ process }: { process: ProcessRecord }) {
  return (
    <article aria-label="Processo consultado" className="grid gap-4 rounded-xl border border-line bg-surface px-5 py-4">
      <header>
        <div className="font-mono text-[15px] font-semibold text-ink">{formatCnj(process.cnj)}</div>
        <div className="text-[13px] text-ink-secondary">{courtLine(process)}</div>
        <div className="mt-1 text-xs text-ink-muted">
          Última movimentação: <strong>{formatIsoDate(process.lastMovementDate)}</strong> · Movimentações:{' '}
          <strong>{process.movementCount ?? '—'}</strong>
        </div>
      </header>
      <div className="grid grid-cols-2 gap-2">
        <Pole title="Polo ativo" name={process.activePoleTitle} />
        <Pole title="Polo passivo" name={process.passivePoleTitle} />
      </div>
      <section aria-label="Partes">
        <h3 className="m-0 mb-1.5 text-xs font-semibold uppercase tracking-wide text-ink-muted">Partes · {process.parties.length}</h3>
        <ul className="m-0 grid list-none gap-2 p-0">
          {process.parties.map((party, index) => {
            const facts = partyFacts(party);
            return (
              <li key={`${index}-${party.name}`} className="text-[13px]">
                <div className="font-medium text-ink">{party.name}</div>
                {facts !== '' && <div className="text-xs text-ink-secondary">{facts}</div>}
                {party.lawyers.length > 0 && <div className="text-xs text-ink-muted">Advogados: {party.lawyers.join(', ')}</div>}
              </li>
            );
          })}
        </ul>
      </section>
      <section aria-label="Movimentações">
        <h3 className="m-0 mb-1.5 text-xs font-semibold uppercase tracking-wide text-ink-muted">
          Movimentações · {process.movements.length}
        </h3>
        <ul className="m-0 grid list-none gap-2 p-0">
          {process.movements.map((movement, index) => (
            <li key={`${index}-${movement.date}`} className="text-[13px]">
              <div className="flex items-center gap-2 text-xs text-ink-secondary">
                {formatIsoDate(movement.date)}
                {movement.type && <Badge>{movement.type}</Badge>}
              </div>
              {movement.content && <div className="text-ink">{movement.content}</div>}
              {movement.sourceName && <div className="text-xs text-ink-muted">Fonte: {movement.sourceName}</div>}
            </li>
          ))}
        </ul>
      </section>
    </article>
  );
}

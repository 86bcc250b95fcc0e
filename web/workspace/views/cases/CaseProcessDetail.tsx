// The stored process of an opened case: its parties and its movements.
import type { CaseDetail } from '../../../shared/api';
import { movementLine, partyLine, storedMovementsNote } from './case-texts';

export function CaseProcessDetail({ process }: { process: NonNullable<CaseDetail['process']> }) {
  const note = storedMovementsNote(process);
  return (
    <div className="grid gap-4 border-t border-line px-4 py-3 text-[13px]">
      <section aria-label="Partes">
        <h4 className="m-0 mb-1.5 text-xs font-semibold uppercase tracking-wide text-ink-muted">Partes</h4>
        {process.parties.length === 0 ? (
          <p className="m-0 text-ink-muted">
            A fonte ainda não trouxe as partes deste processo — atualizar Meus casos ou adicionar o CNJ de novo relê a fonte e as traz.
          </p>
        ) : (
          <ul className="m-0 grid list-none gap-1 p-0">
            {process.parties.map((party) => (
              <li key={party.id} className="text-ink">
                {partyLine(party)}
              </li>
            ))}
          </ul>
        )}
      </section>
      <section aria-label="Movimentações">
        <h4 className="m-0 mb-1.5 text-xs font-semibold uppercase tracking-wide text-ink-muted">Movimentações</h4>
        {note !== null && <p className="m-0 mb-2 text-xs text-ink-muted">{note}</p>}
        {process.movements.length === 0 ? (
          <p className="m-0 text-ink-muted">Nenhuma movimentação guardada ainda — atualizar a fonte as traz.</p>
        ) : (
          <ul className="m-0 grid list-none gap-2 p-0">
            {process.movements.map((movement) => (
              <li key={movement.id}>
                <div className="text-xs font-medium text-ink-secondary">{movementLine(movement)}</div>
                {movement.content && <div className="text-ink">{movement.content}</div>}
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

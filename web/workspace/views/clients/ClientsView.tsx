// "Clientes": the parties that the imported processes name, each with the cases that name it.
import { CircleAlert, Users } from 'lucide-react';
import { useEffect } from 'react';
import { formatCnj } from '../../../shared/utils';
import { useCases, useRecords } from '../../stores/records';
import { Button } from '../../ui/Button';
import { EmptyState } from '../../ui/EmptyState';
import { caseName, partiesSummary, poleLabel } from '../cases/case-texts';

export function ClientsView() {
  const { cases: store } = useRecords();
  const index = useCases((state) => state.parties);
  const error = useCases((state) => state.partiesError);

  useEffect(() => {
    store.getState().openClients();
    return () => store.getState().close();
  }, [store]);

  return (
    <div className="mx-auto grid w-full max-w-[860px] gap-4 px-6 py-6">
      {error !== null && (
        <div className="flex items-center gap-3 rounded-xl border border-danger-line bg-danger-soft px-4 py-3">
          <p role="alert" className="m-0 flex flex-1 items-center gap-2 text-[13px] text-danger">
            <CircleAlert aria-hidden="true" size={16} className="shrink-0" />
            {error}
          </p>
          <Button size="sm" onClick={() => void store.getState().loadParties()}>
            Tentar de novo
          </Button>
        </div>
      )}
      {index === null && error === null && <p className="m-0 text-[13px] text-ink-muted">Carregando as partes…</p>}
      {index !== null && index.parties.length === 0 && error === null && (
        <EmptyState
          icon={Users}
          title="Nenhuma parte ainda"
          description={
            index.casesRead === 0
              ? 'Os processos importados em Meus casos são o que alimenta esta lista — importe os seus processos pela OAB e as partes aparecem aqui.'
              : 'Os processos importados não trouxeram nomes de partes desta vez — a fonte não os sumarizou. Reimportar em Meus casos pode trazê-los.'
          }
        />
      )}
      {index !== null && index.parties.length > 0 && (
        <>
          <p className="m-0 text-[13px] text-ink-secondary">{partiesSummary(index.parties.length, index.casesRead)}</p>
          <ul aria-label="Partes" className="m-0 grid list-none gap-2 p-0">
            {index.parties.map((party) => (
              <li key={party.name} className="rounded-xl border border-line bg-surface px-4 py-3">
                <div className="text-[14px] font-semibold text-ink">{party.name}</div>
                <ul className="m-0 mt-1 grid list-none gap-0.5 p-0">
                  {party.cases.map((item) => (
                    <li key={item.caseId} className="text-xs text-ink-secondary">
                      {item.pole ? `${poleLabel(item.pole)} ` : ''}
                      {caseName(item.title, item.cnj)} · {formatCnj(item.cnj)}
                    </li>
                  ))}
                </ul>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

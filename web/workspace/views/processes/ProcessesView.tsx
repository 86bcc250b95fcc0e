// "Processos": one process looked up by its CNJ number at the office's provider.
import { CircleAlert, Search } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useProcesses, useRecords } from '../../stores/records';
import { Button } from '../../ui/Button';
import { CnjInput } from '../../ui/CnjInput';
import { ProcessResult } from './ProcessResult';

export function ProcessesView() {
  const { processes: store } = useRecords();
  const inFlight = useProcesses((state) => state.lookupState === 'in-flight');
  const error = useProcesses((state) => state.error);
  const result = useProcesses((state) => state.result);
  const [text, setText] = useState('');

  useEffect(() => {
    store.getState().open();
    return () => store.getState().close();
  }, [store]);

  return (
    <div className="mx-auto grid w-full max-w-[860px] gap-4 px-6 py-6">
      <form
        className="flex flex-wrap items-center gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          void store.getState().lookup(text);
        }}
      >
        <CnjInput value={text} onChange={setText} disabled={inFlight} lead="Número CNJ" label="Número CNJ do processo" />
        <Button type="submit" variant="primary" disabled={inFlight || text.trim() === ''}>
          <Search aria-hidden="true" size={15} />
          {inFlight ? 'Consultando…' : 'Consultar'}
        </Button>
      </form>
      {error !== null && (
        <p role="alert" className="m-0 flex items-center gap-2 text-[13px] text-danger">
          <CircleAlert aria-hidden="true" size={16} className="shrink-0" />
          {error}
        </p>
      )}
      {result !== null && <ProcessResult process={result} />}
    </div>
  );
}

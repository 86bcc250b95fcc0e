// The panel's start form: an optional title and the capture button.
import { Mic } from 'lucide-react';
import { useState } from 'react';
import { useMeetings } from '../../stores/context';

export function PanelStart() {
  const busy = useMeetings((state) => state.busy);
  const start = useMeetings((state) => state.start);
  const [title, setTitle] = useState('');
  // The typed title stays when the start fails, so a retry needs no retyping.
  const begin = async () => {
    if (await start(title)) setTitle('');
  };
  return (
    <div className="flex flex-col gap-2">
      <input
        aria-label="Título da reunião"
        placeholder="Título da reunião (opcional)"
        value={title}
        onChange={(event) => setTitle(event.target.value)}
        className="h-8 rounded-lg border border-sidebar-line bg-black/20 px-2.5 text-xs text-sidebar-ink placeholder:text-sidebar-faint focus:outline-none focus:ring-1 focus:ring-primary-400"
      />
      <button
        type="button"
        disabled={busy !== null}
        onClick={() => void begin()}
        className="inline-flex h-8 cursor-pointer items-center justify-center gap-1.5 rounded-lg bg-primary-500 px-3 text-xs font-medium text-primary-ink hover:bg-primary-400 disabled:cursor-not-allowed disabled:opacity-50"
      >
        <Mic aria-hidden size={14} />
        {busy === 'start' ? 'Iniciando…' : 'Iniciar captura'}
      </button>
      <p className="m-0 text-[11px] leading-4 text-sidebar-faint">
        Microfone + áudio do sistema · transcrição local, o áudio não sai do seu computador.
      </p>
    </div>
  );
}

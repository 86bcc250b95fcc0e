// The panel's start form: an optional title and the capture button.
import { Mic } from 'lucide-react';
import { useMeetings } from '../../stores/context';
import { MeetingTitleField } from './MeetingTitleField';
import { useTitledStart } from './use-titled-start';

export function PanelStart() {
  const busy = useMeetings((state) => state.busy);
  const { title, setTitle, begin } = useTitledStart();
  return (
    <div className="flex flex-col gap-2">
      <MeetingTitleField tone="sidebar" placeholder="Título da reunião (opcional)" title={title} onChange={setTitle} />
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

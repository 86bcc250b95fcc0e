// The panel's body inside the shell: the first situation that holds, from finishing a meeting
// down to the speech model's download.
import { ArrowRight } from 'lucide-react';
import { useMeetings, useWorkspace } from '../../stores/context';
import { Spinner } from '../../ui/Spinner';
import { ModelDownloadCard } from './ModelDownloadCard';
import { PanelRecording } from './PanelRecording';
import { PanelStart } from './PanelStart';

function Waiting({ text, detail }: { text: string; detail?: string }) {
  return (
    <div className="flex items-start gap-2 text-xs text-sidebar-ink">
      <Spinner size={14} className="mt-0.5 shrink-0 text-primary-400" />
      <div>
        <p className="m-0">{text}</p>
        {detail !== undefined && <p className="m-0 mt-1 text-sidebar-muted">{detail}</p>}
      </div>
    </div>
  );
}

function MinutesReady({ meetingId }: { meetingId: string }) {
  const meetings = useMeetings((state) => state.meetings);
  const selectMeeting = useMeetings((state) => state.selectMeeting);
  const clearFinished = useMeetings((state) => state.clearFinished);
  const closeOverlay = useWorkspace((state) => state.closeOverlay);
  const navigate = useWorkspace((state) => state.navigate);
  const title = meetings.find((meeting) => meeting.id === meetingId)?.title ?? '';
  const open = () => {
    selectMeeting(meetingId);
    clearFinished();
    closeOverlay();
    navigate({ kind: 'view', view: 'reunioes' });
  };
  return (
    <div className="flex flex-col gap-2 text-xs">
      <p className="m-0 font-medium text-success-line">Ata pronta</p>
      <p className="m-0 truncate text-sidebar-ink">{title !== '' ? title : 'Reunião sem título'}</p>
      <button
        type="button"
        onClick={open}
        className="inline-flex h-8 cursor-pointer items-center justify-center gap-1.5 rounded-lg border border-sidebar-line px-3 font-medium text-sidebar-ink hover:bg-sidebar-hover"
      >
        Ver em Reuniões
        <ArrowRight aria-hidden size={14} />
      </button>
    </div>
  );
}

export function PanelBody({ compact }: { compact: boolean }) {
  const pendingMinutesFor = useMeetings((state) => state.pendingMinutesFor);
  const status = useMeetings((state) => state.status);
  const lastReadyId = useMeetings((state) => state.lastReadyId);
  const model = useMeetings((state) => state.model);
  const busy = useMeetings((state) => state.busy);
  const provisionModel = useMeetings((state) => state.provisionModel);

  if (pendingMinutesFor !== null) {
    return (
      <Waiting
        text="Finalizando a transcrição e gerando a ata…"
        detail="O áudio fica no seu computador; só o texto da transcrição vai para a geração da ata."
      />
    );
  }
  if (status?.activeId != null) return <PanelRecording activeId={status.activeId} compact={compact} />;
  if (lastReadyId !== null) return <MinutesReady meetingId={lastReadyId} />;
  if (status === null) return <Waiting text="Verificando o gravador…" />;
  if (status.engineError !== null) {
    return <p className="m-0 text-xs text-sidebar-muted">O gravador não está disponível: {status.engineError}</p>;
  }
  if (status.engineAvailable) return <PanelStart />;
  return <ModelDownloadCard model={model ?? status.model} busy={busy !== null} onProvision={() => void provisionModel()} />;
}

// The left column: the speech model, the recording controls and the meeting list.
import { Mic, Square } from 'lucide-react';
import { useMeetings } from '../../stores/context';
import { formatMegabytes } from '../../stores/meetings-text';
import { Button } from '../../ui/Button';
import { progressPercent } from './ModelDownloadCard';
import { meetingLabel, meetingSummary } from './meeting-labels';
import { MeetingTitleField } from './MeetingTitleField';
import { useTitledStart } from './use-titled-start';

function ModelBox({ busy }: { busy: boolean }) {
  const model = useMeetings((state) => state.model);
  const provisionModel = useMeetings((state) => state.provisionModel);
  if (model === null || model.state === 'ready') return null;
  const box = 'rounded-lg border border-line bg-surface-sunken p-3 text-xs text-ink-secondary';
  if (model.state === 'downloading') {
    return (
      <div className={box}>
        <p className="m-0">
          Baixando o modelo local… {formatMegabytes(model.bytesDone)}
          {model.bytesTotal > 0 && ` de ${formatMegabytes(model.bytesTotal)}`}
        </p>
        <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-line" role="progressbar" aria-valuenow={progressPercent(model)}>
          <div className="h-full bg-primary-500" style={{ width: `${progressPercent(model)}%` }} />
        </div>
      </div>
    );
  }
  const failed = model.state === 'error';
  return (
    <div className={box}>
      <p className="m-0 mb-2">
        {failed
          ? `O download do modelo falhou: ${model.error ?? 'erro desconhecido'} — ele retoma de onde parou.`
          : 'O modelo local de transcrição (Parakeet pt-BR, ~890 MB) ainda não está nesta máquina.'}
      </p>
      <Button size="sm" disabled={busy} onClick={() => void provisionModel()}>
        {failed ? 'Tentar de novo' : 'Baixar modelo agora'}
      </Button>
    </div>
  );
}

function RecordingBox({ busy }: { busy: boolean }) {
  const status = useMeetings((state) => state.status);
  const stop = useMeetings((state) => state.stop);
  const { title, setTitle, begin: record } = useTitledStart();
  const unavailable = status !== null && !status.engineAvailable;
  return (
    <div className="flex flex-col gap-2">
      <MeetingTitleField tone="page" placeholder="Título da reunião" title={title} onChange={setTitle} />
      {status?.activeId == null ? (
        <Button variant="primary" disabled={busy || unavailable} onClick={() => void record()}>
          <Mic aria-hidden size={15} />
          Gravar reunião
        </Button>
      ) : (
        <Button disabled={busy} onClick={() => void stop()}>
          <Square aria-hidden size={13} fill="currentColor" />
          Encerrar gravação
        </Button>
      )}
      {unavailable && <p className="m-0 text-[11px] leading-4 text-ink-muted">{status.engineError ?? 'motor de transcrição indisponível'}</p>}
    </div>
  );
}

function MeetingList() {
  const meetings = useMeetings((state) => state.meetings);
  const selectedId = useMeetings((state) => state.selectedId);
  const selectMeeting = useMeetings((state) => state.selectMeeting);
  if (meetings.length === 0) return <p className="m-0 text-xs text-ink-muted">Nenhuma reunião gravada ainda.</p>;
  return (
    <ul aria-label="Reuniões gravadas" className="m-0 flex list-none flex-col gap-1 p-0">
      {meetings.map((meeting) => {
        const selected = meeting.id === selectedId;
        return (
          <li key={meeting.id}>
            <button
              type="button"
              aria-current={selected ? 'true' : undefined}
              onClick={() => selectMeeting(meeting.id)}
              className={`w-full cursor-pointer rounded-lg px-3 py-2 text-left ${selected ? 'bg-primary-50 ring-1 ring-primary-200' : 'hover:bg-surface-sunken'}`}
            >
              <span className="block truncate text-[13px] font-medium text-ink">{meetingLabel(meeting)}</span>
              <span className="block text-[11px] text-ink-muted">{meetingSummary(meeting)}</span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}

export function MeetingsSidebar({ busy }: { busy: boolean }) {
  return (
    <aside className="flex min-h-0 flex-col gap-4 overflow-y-auto border-r border-line p-4">
      <ModelBox busy={busy} />
      <RecordingBox busy={busy} />
      <MeetingList />
    </aside>
  );
}

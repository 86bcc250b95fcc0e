// The panel while a recording runs: the clock, the live transcript and the stop button.
import { Square } from 'lucide-react';
import { memo } from 'react';
import { useMeetings } from '../../stores/context';
import { formatClock } from '../../stores/meetings-text';
import type { LiveLine } from '../../stores/meetings-types';
import { WindowedList } from '../../ui/WindowedList';
import { liveSpeaker } from './meeting-labels';
import { RecordingDot } from './RecordingDot';
import { useElapsed } from './use-elapsed';

function lineText(line: LiveLine): string {
  const speaker = line.speaker !== undefined ? liveSpeaker(line.speaker) : '';
  return `[${formatClock(line.tMs)}] ${speaker}: ${line.uncertain ? '≈ ' : ''}${line.text}`;
}

// A new line draws one row; the others are the same lines and are left alone.
const PanelLine = memo(function PanelLine({ line }: { line: LiveLine }) {
  return line.final ? <p className="m-0">{lineText(line)}</p> : <p className="m-0 italic text-sidebar-muted">{line.text}</p>;
});

const lineKey = (line: LiveLine) => line.id;

// Only the lines follow the live transcript: a new line re-renders this box, not the clock or the
// button. Only the rows near the box's few visible lines are drawn: with all 200 of the cap drawn,
// every new line moved every row.
function PanelLines({ compact }: { compact: boolean }) {
  const liveLines = useMeetings((state) => state.liveLines);
  const box = `rounded-lg bg-black/20 p-2 text-xs leading-5 text-sidebar-ink ${compact ? 'max-h-24' : 'max-h-40'}`;
  if (liveLines.length === 0) {
    return (
      <div aria-label="Transcrição ao vivo" className={box}>
        <p className="m-0 text-sidebar-muted">Ouvindo… a transcrição aparece aqui.</p>
      </div>
    );
  }
  return (
    <WindowedList
      aria-label="Transcrição ao vivo"
      items={liveLines}
      itemKey={lineKey}
      estimatedRowHeight={20}
      overscan={160}
      followEnd
      className={box}
      renderItem={(line) => <PanelLine line={line} />}
    />
  );
}

export function PanelRecording({ activeId, compact }: { activeId: string; compact: boolean }) {
  const meetings = useMeetings((state) => state.meetings);
  const busy = useMeetings((state) => state.busy);
  const stop = useMeetings((state) => state.stop);
  const running = meetings.find((meeting) => meeting.id === activeId) ?? null;
  const elapsed = useElapsed(running?.startedAt ?? null, true);

  return (
    <div className="flex flex-col gap-2">
      <div className="flex items-center gap-2 text-xs">
        <RecordingDot />
        <span className="font-medium text-sidebar-ink">Gravando</span>
        <span className="tabular-nums text-sidebar-muted" aria-label="Tempo de gravação">
          {formatClock(elapsed)}
        </span>
        {running?.systemAudioMissing === true && (
          <span className="text-warning-strong" title="O áudio do sistema não foi capturado; apenas o microfone está sendo gravado.">
            só microfone
          </span>
        )}
      </div>
      <PanelLines compact={compact} />
      <button
        type="button"
        disabled={busy !== null}
        onClick={() => void stop()}
        className="inline-flex h-8 cursor-pointer items-center justify-center gap-1.5 rounded-lg bg-red-600 px-3 text-xs font-medium text-white hover:bg-red-500 disabled:cursor-not-allowed disabled:opacity-50"
      >
        <Square aria-hidden size={12} fill="currentColor" />
        Encerrar e gerar ata
      </button>
    </div>
  );
}

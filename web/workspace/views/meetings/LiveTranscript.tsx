// The running recording's transcript in the meetings view.
import { memo } from 'react';
import { useMeetings } from '../../stores/context';
import { formatClock } from '../../stores/meetings-text';
import type { LiveLine } from '../../stores/meetings-types';
import { useNextFrameValue } from '../../ui/use-next-frame-value';
import { WindowedList } from '../../ui/WindowedList';
import { liveSpeaker } from './meeting-labels';
import { RecordingDot } from './RecordingDot';

// A new line draws one row; the others are the same lines and are left alone.
const LiveRow = memo(function LiveRow({ line }: { line: LiveLine }) {
  return (
    <p className={`m-0 pb-0.5 ${line.final ? 'text-ink' : 'italic text-ink-faint'}`}>
      <span className="mr-1.5 tabular-nums text-ink-muted">{formatClock(line.tMs)}</span>
      {line.final && line.speaker !== undefined && <span className="font-medium">{liveSpeaker(line.speaker)}: </span>}
      {line.final && line.uncertain === true && '≈ '}
      {line.text}
    </p>
  );
});

const lineKey = (line: LiveLine) => line.id;

// Only the list follows the live transcript: a new line leaves the heading alone. The live panel
// shows the same lines, often over this view: this list takes them a frame after it.
function LiveLines() {
  const liveLines = useNextFrameValue(useMeetings((state) => state.liveLines));
  return (
    <WindowedList
      aria-label="Linhas ao vivo"
      items={liveLines}
      itemKey={lineKey}
      estimatedRowHeight={22}
      overscan={120}
      className="min-h-0 flex-1 text-xs leading-5"
      renderItem={(line) => <LiveRow line={line} />}
    />
  );
}

export function LiveTranscript() {
  return (
    // One height whatever the lines, laid out apart from the page (contain: strict): otherwise each
    // line laid out the column again, and the engine repainted all of it.
    <section
      aria-label="Gravação em andamento"
      className="flex h-60 shrink-0 flex-col rounded-lg border border-danger-line bg-danger-soft/40 p-3 [contain:strict]"
    >
      <p className="m-0 mb-2 flex shrink-0 items-center gap-2 text-xs font-medium text-danger">
        <RecordingDot />
        Gravando — a transcrição chega conforme as frases fecham
      </p>
      {/* Each line relaid out costs the recording's main thread: only the rows in view are drawn. */}
      <LiveLines />
    </section>
  );
}

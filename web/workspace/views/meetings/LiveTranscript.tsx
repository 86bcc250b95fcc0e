// The running recording's transcript in the meetings view.
import { useMeetings } from '../../stores/context';
import { formatClock } from '../../stores/meetings-text';

export function LiveTranscript() {
  const liveLines = useMeetings((state) => state.liveLines);
  return (
    <section aria-label="Gravação em andamento" className="rounded-lg border border-danger-line bg-danger-soft/40 p-3">
      <p className="m-0 mb-2 flex items-center gap-2 text-xs font-medium text-danger">
        <span aria-hidden className="size-2 animate-pulse rounded-full bg-red-500" />
        Gravando — a transcrição chega conforme as frases fecham
      </p>
      <div className="flex max-h-48 flex-col gap-0.5 overflow-y-auto text-xs leading-5">
        {liveLines.map((line, index) => (
          <p key={index} className={`m-0 ${line.final ? 'text-ink' : 'italic text-ink-faint'}`}>
            <span className="mr-1.5 tabular-nums text-ink-muted">{formatClock(line.tMs)}</span>
            {line.final && line.speaker !== undefined && <span className="font-medium">{line.speaker}: </span>}
            {line.final && line.uncertain === true && '≈ '}
            {line.text}
          </p>
        ))}
      </div>
    </section>
  );
}

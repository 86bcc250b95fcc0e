// The stored transcript; each time stamp moves the player there.
import { Download } from 'lucide-react';
import { useMeetings } from '../../stores/context';
import { formatClock, speakerName } from '../../stores/meetings-text';
import type { MeetingDetail } from '../../stores/meetings-types';
import { Button } from '../../ui/Button';

export function TranscriptSection({ detail, onSeek }: { detail: MeetingDetail; onSeek: (seconds: number) => void }) {
  const downloadTranscript = useMeetings((state) => state.downloadTranscript);
  const empty = detail.segments.length === 0;
  return (
    <section aria-label="Transcrição">
      <div className="mb-2 flex items-center justify-between">
        <h3 className="m-0 text-xs font-semibold tracking-wide text-ink-muted uppercase">Transcrição</h3>
        <Button size="sm" disabled={empty} onClick={() => downloadTranscript(detail.meeting.id)}>
          <Download aria-hidden size={13} />
          Baixar transcrição
        </Button>
      </div>
      {empty ? (
        <p className="m-0 text-xs text-ink-muted">Nada transcrito (ainda, ou nada dito).</p>
      ) : (
        <div className="flex flex-col gap-1 text-[13px] leading-5">
          {detail.segments.map((segment) => (
            <p key={segment.id} className="m-0">
              <button
                type="button"
                onClick={() => onSeek(segment.tStartMs / 1000)}
                className="mr-1.5 cursor-pointer text-xs text-ink-muted tabular-nums underline"
              >
                {formatClock(segment.tStartMs)}
              </button>
              <span className="font-medium">{speakerName(detail.speakers, segment.speakerKey)}:</span>{' '}
              {segment.uncertain && '≈ '}
              {segment.text}
            </p>
          ))}
        </div>
      )}
    </section>
  );
}

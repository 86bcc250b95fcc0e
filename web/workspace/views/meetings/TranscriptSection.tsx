// The stored transcript; each time stamp moves the player there. A long meeting has thousands of
// segments, so only the rows near the box's viewport are drawn.
import { Download } from 'lucide-react';
import { memo } from 'react';
import { useMeetings } from '../../stores/context';
import { formatClock, speakerName } from '../../stores/meetings-text';
import type { SegmentRecord } from '../../stores/meetings-types';
import { Button } from '../../ui/Button';
import { WindowedList } from '../../ui/WindowedList';

interface TranscriptSectionProps {
  meetingId: string;
  segments: SegmentRecord[];
  speakers: Record<string, string>;
  onSeek: (seconds: number) => void;
}

const TranscriptRow = memo(function TranscriptRow({ segment, name, onSeek }: { segment: SegmentRecord; name: string; onSeek: (seconds: number) => void }) {
  return (
    <p className="m-0 py-0.5">
      <button
        type="button"
        onClick={() => onSeek(segment.tStartMs / 1000)}
        className="mr-1.5 cursor-pointer text-xs text-ink-muted tabular-nums underline"
      >
        {formatClock(segment.tStartMs)}
      </button>
      <span className="font-medium">{name}:</span> {segment.uncertain && '≈ '}
      {segment.text}
    </p>
  );
});

const segmentKey = (segment: SegmentRecord) => segment.id;

// Unchanged segments and speakers (a reload after a case change, say) draw nothing again.
export const TranscriptSection = memo(function TranscriptSection({ meetingId, segments, speakers, onSeek }: TranscriptSectionProps) {
  const downloadTranscript = useMeetings((state) => state.downloadTranscript);
  const empty = segments.length === 0;
  return (
    <section aria-label="Transcrição">
      <div className="mb-2 flex items-center justify-between">
        <h3 className="m-0 text-xs font-semibold tracking-wide text-ink-muted uppercase">Transcrição</h3>
        <Button size="sm" disabled={empty} onClick={() => downloadTranscript(meetingId)}>
          <Download aria-hidden size={13} />
          Baixar transcrição
        </Button>
      </div>
      {empty ? (
        <p className="m-0 text-xs text-ink-muted">Nada transcrito (ainda, ou nada dito).</p>
      ) : (
        <WindowedList
          aria-label="Linhas da transcrição"
          items={segments}
          itemKey={segmentKey}
          estimatedRowHeight={24}
          className="max-h-[60vh] text-[13px] leading-5"
          renderItem={(segment) => <TranscriptRow segment={segment} name={speakerName(speakers, segment.speakerKey)} onSeek={onSeek} />}
        />
      )}
    </section>
  );
});

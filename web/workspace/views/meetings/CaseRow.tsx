// The case the meeting belongs to, filing its minutes into that case, and removing the meeting.
import { Brain, Link, Trash2 } from 'lucide-react';
import { useMeetings } from '../../stores/context';
import type { MeetingDetail } from '../../stores/meetings-types';
import { Button } from '../../ui/Button';

export const DELETE_QUESTION =
  'Apagar a reunião, o áudio local e a ata? A ingestão anterior permanece nos documentos do caso até ser apagada lá.';

interface CaseRowProps {
  detail: MeetingDetail;
  busy: boolean;
  choice: string;
  onChoiceChange: (caseId: string) => void;
}

export function CaseRow({ detail, busy, choice, onChoiceChange }: CaseRowProps) {
  const cases = useMeetings((state) => state.cases);
  const action = useMeetings((state) => state.action);
  const setCase = useMeetings((state) => state.setCase);
  const fileMinutesIntoCase = useMeetings((state) => state.fileMinutesIntoCase);
  const deleteMeeting = useMeetings((state) => state.deleteMeeting);
  const { meeting, minutes } = detail;
  const remove = () => {
    if (window.confirm(DELETE_QUESTION)) void deleteMeeting(meeting.id);
  };
  return (
    <section aria-label="Caso" className="flex flex-wrap items-center gap-2 border-t border-line pt-3 text-[13px]">
      <Link aria-hidden size={14} className="text-ink-muted" />
      <select
        aria-label="Caso da reunião"
        value={choice}
        onChange={(event) => onChoiceChange(event.target.value)}
        className="h-8 max-w-64 rounded-md border border-line-strong px-2 text-xs"
      >
        <option value="">Sem caso (fora da memória)</option>
        {cases.map((item) => (
          <option key={item.id} value={item.id}>
            {item.title ?? item.cnj ?? item.id}
          </option>
        ))}
      </select>
      <Button size="sm" disabled={busy} onClick={() => void setCase(meeting.id, choice === '' ? null : choice)}>
        Associar
      </Button>
      {meeting.caseId !== null &&
        minutes !== null &&
        (meeting.ingestedDocumentId !== null ? (
          <span className="text-xs text-success">ata na memória do caso ✓</span>
        ) : (
          <Button size="sm" disabled={busy} onClick={() => void fileMinutesIntoCase(meeting.id)}>
            <Brain aria-hidden size={13} />
            {action === 'memória' ? 'Ingerindo…' : 'Ingerir na memória do caso'}
          </Button>
        ))}
      <button
        type="button"
        aria-label="Apagar reunião"
        title="Apagar reunião"
        disabled={busy}
        onClick={remove}
        className="ml-auto inline-flex size-8 cursor-pointer items-center justify-center rounded-md text-ink-muted hover:bg-danger-soft hover:text-danger disabled:cursor-not-allowed disabled:opacity-50"
      >
        <Trash2 aria-hidden size={15} />
      </button>
    </section>
  );
}

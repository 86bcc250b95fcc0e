// The meeting's speakers, each with a rename input.
import { Check, Users } from 'lucide-react';
import { useMemo, useState } from 'react';
import { useMeetings } from '../../stores/context';
import { speakerName } from '../../stores/meetings-text';
import type { MeetingDetail } from '../../stores/meetings-types';
import { speakerKeys } from './meeting-labels';

export function SpeakersSection({ detail, busy }: { detail: MeetingDetail; busy: boolean }) {
  const renameSpeaker = useMeetings((state) => state.renameSpeaker);
  const [texts, setTexts] = useState<Record<string, string>>({});
  const { segments, speakers } = detail;
  const keys = useMemo(() => speakerKeys({ segments, speakers }), [segments, speakers]);
  const rename = async (key: string) => {
    const text = (texts[key] ?? '').trim();
    if (text === '') return;
    if (await renameSpeaker(detail.meeting.id, key, text)) setTexts((current) => ({ ...current, [key]: '' }));
  };
  return (
    <section aria-label="Falantes">
      <h3 className="m-0 mb-2 text-xs font-semibold tracking-wide text-ink-muted uppercase">Falantes</h3>
      {keys.length === 0 ? (
        <p className="m-0 text-xs text-ink-muted">Sem falantes ainda.</p>
      ) : (
        <ul className="m-0 flex list-none flex-col gap-1.5 p-0">
          {keys.map((key) => (
            <li key={key} className="flex items-center gap-2 text-[13px]">
              <Users aria-hidden size={14} className="text-ink-muted" />
              <span className="min-w-32 font-medium">{speakerName(detail.speakers, key)}</span>
              <input
                aria-label={`Novo nome de ${speakerName(detail.speakers, key)}`}
                placeholder="renomear…"
                value={texts[key] ?? ''}
                onChange={(event) => setTexts((current) => ({ ...current, [key]: event.target.value }))}
                className="h-7 w-40 rounded-md border border-line-strong px-2 text-xs"
              />
              <button
                type="button"
                aria-label="Renomear falante"
                title="Renomear falante"
                disabled={busy}
                onClick={() => void rename(key)}
                className="inline-flex size-7 cursor-pointer items-center justify-center rounded-md text-ink-muted hover:bg-ink/5 disabled:cursor-not-allowed disabled:opacity-50"
              >
                <Check aria-hidden size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

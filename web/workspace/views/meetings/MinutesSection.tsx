// The minutes: generation, exports, the editor and a safe preview of its Markdown.
import { FileDown } from 'lucide-react';
import { useState } from 'react';
import { useMeetings } from '../../stores/context';
import type { MeetingDetail } from '../../stores/meetings-types';
import { Button } from '../../ui/Button';
import { SafeMarkdown } from '../../ui/markdown/SafeMarkdown';
import { Tabs } from '../../ui/Tabs';
import { minutesHeading } from './meeting-labels';

interface MinutesSectionProps {
  detail: MeetingDetail;
  busy: boolean;
  text: string;
  onTextChange: (text: string) => void;
}

const TABS = [
  { key: 'editar', label: 'Editar' },
  { key: 'visualizar', label: 'Visualizar' },
];

export function MinutesSection({ detail, busy, text, onTextChange }: MinutesSectionProps) {
  const minutesInFlight = useMeetings((state) => state.minutesInFlight);
  const generateMinutes = useMeetings((state) => state.generateMinutes);
  const exportMinutes = useMeetings((state) => state.exportMinutes);
  const saveMinutesEdit = useMeetings((state) => state.saveMinutesEdit);
  const [tab, setTab] = useState('editar');
  const id = detail.meeting.id;
  const generating = minutesInFlight.includes(id);
  const hasMinutes = detail.minutes !== null;
  const hasSegments = detail.segments.length > 0;
  const stored = detail.minutes?.markdown ?? '';
  const generateLabel = generating ? 'Gerando…' : hasMinutes ? 'Regerar ata' : 'Gerar ata';

  return (
    <section aria-label="Ata">
      <div className="mb-2 flex flex-wrap items-center gap-2">
        <h3 className="m-0 mr-auto text-xs font-semibold tracking-wide text-ink-muted uppercase">{minutesHeading(detail)}</h3>
        <Button size="sm" variant="primary" disabled={busy || generating || !hasSegments} onClick={() => void generateMinutes(id)}>
          {generateLabel}
        </Button>
        <Button size="sm" aria-label="Exportar Markdown" title="Exportar Markdown" onClick={() => void exportMinutes(id, text, 'md')}>
          <FileDown aria-hidden size={13} />
        </Button>
        <Button size="sm" aria-label="Exportar DOCX" title="Exportar DOCX" disabled={busy || !hasMinutes} onClick={() => void exportMinutes(id, text, 'docx')}>
          DOCX
        </Button>
        <Button size="sm" aria-label="Exportar PDF" title="Exportar PDF" disabled={busy || !hasMinutes} onClick={() => void exportMinutes(id, text, 'pdf')}>
          PDF
        </Button>
      </div>
      {!hasMinutes && hasSegments ? (
        <p className="m-0 text-xs text-ink-muted">
          {generating ? 'Gerando a ata a partir da transcrição…' : 'A ata resume a transcrição em tópicos, decisões e ações.'}
        </p>
      ) : (
        <>
          <Tabs items={TABS} active={tab} onChange={setTab} className="mb-2" />
          {tab === 'editar' ? (
            <textarea
              aria-label="Texto da ata"
              value={text}
              onChange={(event) => onTextChange(event.target.value)}
              rows={12}
              className="w-full rounded-lg border border-line-strong p-3 font-mono text-xs leading-5"
            />
          ) : (
            <SafeMarkdown text={text} className="rounded-lg border border-line p-3 text-[13px]" />
          )}
          {text !== stored && (
            <Button size="sm" className="mt-2" disabled={busy} onClick={() => void saveMinutesEdit(id, text)}>
              Salvar edição da ata
            </Button>
          )}
        </>
      )}
    </section>
  );
}

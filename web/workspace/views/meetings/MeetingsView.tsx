// The meeting library: model, recording and list on the left; the live transcript and the
// selected meeting on the right. Outside the desktop shell it only explains where meetings live.
import { FileText, Mic } from 'lucide-react';
import { useEffect } from 'react';
import { useMeetings } from '../../stores/context';
import { EmptyState } from '../../ui/EmptyState';
import { LiveTranscript } from './LiveTranscript';
import { MeetingDetailPane } from './MeetingDetailPane';
import { MeetingsSidebar } from './MeetingsSidebar';

export function MeetingsView() {
  const desktop = useMeetings((state) => state.desktop);
  if (!desktop) {
    return (
      <EmptyState
        icon={Mic}
        title="Reuniões é uma capacidade do app de desktop"
        description="A gravação de microfone e áudio do sistema acontece na máquina do advogado; abra o Norvalesk para registrar uma reunião."
      />
    );
  }
  return <MeetingsLibrary />;
}

function MeetingsLibrary() {
  const sync = useMeetings((state) => state.sync);
  const loadCases = useMeetings((state) => state.loadCases);
  const loadDetail = useMeetings((state) => state.loadDetail);
  const selectedId = useMeetings((state) => state.selectedId);
  const listVersion = useMeetings((state) => state.listVersion);
  const detail = useMeetings((state) => state.detail);
  const notice = useMeetings((state) => state.notice);
  const recording = useMeetings((state) => state.status?.activeId != null);
  const storeBusy = useMeetings((state) => state.busy);
  const action = useMeetings((state) => state.action);
  const busy = storeBusy !== null || action !== null;

  useEffect(() => {
    void sync();
    void loadCases();
  }, [sync, loadCases]);

  useEffect(() => {
    void loadDetail();
  }, [selectedId, listVersion, loadDetail]);

  const shown = detail !== null && detail.meeting.id === selectedId ? detail : null;
  return (
    // One row no taller than the view, so each column scrolls on its own.
    <div className="grid h-full min-h-0 grid-cols-[minmax(15rem,18rem)_minmax(0,1fr)] grid-rows-[minmax(0,1fr)] text-ink">
      <MeetingsSidebar busy={busy} />
      {/* Room at the end, also when scrolled into view, so the floating assistant button never covers the last row. */}
      <div className="flex min-h-0 scroll-pb-20 flex-col gap-4 overflow-y-auto p-5 pb-20">
        {notice !== null && (
          <p role="alert" className="m-0 rounded-lg border border-warning-line bg-warning-soft px-3 py-2 text-[13px] text-warning">
            {notice}
          </p>
        )}
        {recording && <LiveTranscript />}
        {selectedId === null ? (
          <EmptyState icon={FileText} title="Selecione uma reunião" description="A transcrição, a ata e os controles de memória aparecem aqui." />
        ) : (
          shown !== null && <MeetingDetailPane key={shown.meeting.id} detail={shown} busy={busy} />
        )}
      </div>
    </div>
  );
}

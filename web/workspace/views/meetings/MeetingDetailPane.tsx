// One meeting: failure note, player, speakers, transcript, minutes and case.
import { useCallback, useEffect, useRef } from 'react';
import { useMeetings } from '../../stores/context';
import type { MeetingDetail } from '../../stores/meetings-types';
import { CaseRow } from './CaseRow';
import { MinutesSection } from './MinutesSection';
import { SpeakersSection } from './SpeakersSection';
import { TranscriptSection } from './TranscriptSection';
import { useEditors } from './use-editors';

export function MeetingDetailPane({ detail, busy }: { detail: MeetingDetail; busy: boolean }) {
  const audioUrl = useMeetings((state) => state.audioUrl);
  const editors = useEditors(detail);
  const { meeting } = detail;
  const failed = meeting.status === 'error';
  const source = meeting.audioPath !== '' && !failed ? audioUrl(meeting.audioPath) : null;
  // A file still being written would load as empty or short and stay so: the player is given the
  // recording once it is final, and loads it again whenever its length changes.
  const final = meeting.status !== 'recording';
  const player = useRef<HTMLAudioElement>(null);
  // The length the element last loaded; null while it has no source (the new source loads itself).
  const loadedLength = useRef<number | null>(null);
  const length = final && source !== null ? meeting.durationMs : null;
  useEffect(() => {
    const before = loadedLength.current;
    loadedLength.current = length;
    if (before !== null && length !== null && before !== length) player.current?.load();
  }, [length]);

  // Playback refusals (autoplay rules, a missing file) are not the lawyer's concern.
  // Stable, so the transcript's rows are not drawn again when only the meeting record moves.
  const seek = useCallback((seconds: number) => {
    const audio = player.current;
    if (audio === null) return;
    audio.currentTime = seconds;
    audio.play()?.catch(() => undefined);
  }, []);

  return (
    <div className="flex flex-col gap-5">
      {failed && <p className="m-0 text-[13px] text-danger">Esta reunião falhou ao gravar; nenhum artefato foi produzido.</p>}
      {source !== null && <audio ref={player} controls src={final ? source : undefined} aria-label="Áudio da reunião" className="w-full" />}
      <SpeakersSection key={meeting.id} detail={detail} busy={busy} />
      <TranscriptSection meetingId={meeting.id} segments={detail.segments} speakers={detail.speakers} onSeek={seek} />
      <MinutesSection detail={detail} busy={busy} text={editors.minutesText} onTextChange={editors.setMinutesText} />
      <CaseRow detail={detail} busy={busy} choice={editors.caseChoice} onChoiceChange={editors.setCaseChoice} />
    </div>
  );
}

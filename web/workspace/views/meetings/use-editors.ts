// The minutes text and the case choice: refilled from the stored values when a new meeting, a new
// minutes version or a status change arrives; kept across reloads that change none of them.
import { useEffect, useRef, useState } from 'react';
import type { MeetingDetail } from '../../stores/meetings-types';
import { loadedKey } from './meeting-labels';

export function useEditors(detail: MeetingDetail) {
  const [minutesText, setMinutesText] = useState(detail.minutes?.markdown ?? '');
  const [caseChoice, setCaseChoice] = useState(detail.meeting.caseId ?? '');
  const loaded = useRef(loadedKey(detail));
  useEffect(() => {
    const key = loadedKey(detail);
    if (key === loaded.current) return;
    loaded.current = key;
    setMinutesText(detail.minutes?.markdown ?? '');
    setCaseChoice(detail.meeting.caseId ?? '');
  }, [detail]);
  return { minutesText, setMinutesText, caseChoice, setCaseChoice };
}

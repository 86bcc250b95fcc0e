// The end of the conversation column. A new message, confirmation or desktop-session request
// brings it into view; streamed tokens keep it there only while the reader is at the bottom, so
// scrolling up to read stops the following and scrolling back down resumes it.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { useWorkspace } from '../../stores/context';
import { findThread } from './conversation-state';

/** How near the bottom still counts as at the bottom. */
const SLACK_PX = 48;

const scrollerOf = (marker: HTMLElement | null) => marker?.closest<HTMLElement>('[data-conversation-scroll]') ?? null;

export function EndMarker({ threadId }: { threadId: string }) {
  const count = useWorkspace((state) => findThread(state, threadId)?.messages.length ?? 0);
  const lastSeq = useWorkspace((state) => findThread(state, threadId)?.lastSeq);
  const confirmation = useWorkspace((state) => state.pendingConfirmations[threadId]?.status);
  const requests = useWorkspace((state) => Object.keys(state.sessionRequests).length);
  const marker = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const shown = useRef({ count, confirmation, requests });

  useEffect(() => {
    const scroller = scrollerOf(marker.current);
    if (scroller === null) return undefined;
    // Read where the scroll events land, before the frame's changes, when layout is still clean.
    const onScroll = () => {
      following.current = scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight <= SLACK_PX;
    };
    scroller.addEventListener('scroll', onScroll, { passive: true });
    return () => scroller.removeEventListener('scroll', onScroll);
  }, []);

  useLayoutEffect(() => {
    const previous = shown.current;
    shown.current = { count, confirmation, requests };
    if (previous.count !== count || previous.confirmation !== confirmation || previous.requests !== requests) following.current = true;
    if (!following.current) return;
    // Only this column scrolls: the page and the frame around it stay put.
    const scroller = scrollerOf(marker.current);
    if (scroller !== null) scroller.scrollTop = scroller.scrollHeight;
  }, [count, lastSeq, confirmation, requests]);

  return <div ref={marker} data-end-marker aria-hidden className="h-px" />;
}

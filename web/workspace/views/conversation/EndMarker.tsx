// The end of the conversation column, kept in view as messages, tokens, confirmations and
// desktop-session requests arrive.
import { useEffect, useRef } from 'react';
import { useWorkspace } from '../../stores/context';
import { findThread } from './conversation-state';

export function EndMarker({ threadId }: { threadId: string }) {
  const count = useWorkspace((state) => findThread(state, threadId)?.messages.length ?? 0);
  const lastSeq = useWorkspace((state) => findThread(state, threadId)?.lastSeq);
  const confirmation = useWorkspace((state) => state.pendingConfirmations[threadId]?.status);
  const requests = useWorkspace((state) => Object.keys(state.sessionRequests).length);
  const marker = useRef<HTMLDivElement>(null);
  useEffect(() => {
    marker.current?.scrollIntoView?.({ block: 'end' });
  }, [count, lastSeq, confirmation, requests]);
  return <div ref={marker} data-end-marker aria-hidden className="h-px" />;
}

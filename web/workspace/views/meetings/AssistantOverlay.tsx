// The assistant over the workspace: the live panel, its floating button, and Escape to close it.
import { useEffect } from 'react';
import { useWorkspace } from '../../stores/context';
import { AssistantButton } from './AssistantButton';
import { LiveMeetingPanel } from './LiveMeetingPanel';

export function AssistantOverlay() {
  const open = useWorkspace((state) => state.overlay.open);
  const closeOverlay = useWorkspace((state) => state.closeOverlay);
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      closeOverlay();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [open, closeOverlay]);
  return (
    <>
      <LiveMeetingPanel />
      <AssistantButton />
    </>
  );
}

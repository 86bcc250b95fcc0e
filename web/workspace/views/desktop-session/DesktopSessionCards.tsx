// The desktop-session cards under the open conversation: one approval card per access request
// and one monitor per session, whatever conversation is open.
import { useWorkspace } from '../../stores/context';
import type { WorkspaceState } from '../../stores/workspace-types';
import { SessionApprovalCard } from './SessionApprovalCard';
import { SessionMonitor } from './SessionMonitor';

const TASK_LABEL_LIMIT = 60;

/** The lawyer's last message in the conversation, trimmed and cut; null without one. */
export function taskLabel(state: WorkspaceState, threadId: string): string | null {
  const messages = state.threads.find((thread) => thread.id === threadId)?.messages ?? [];
  const last = messages.filter((message) => message.role === 'USER').at(-1);
  const text = (last?.text ?? '').trim();
  if (text === '') return null;
  return text.length > TASK_LABEL_LIMIT ? `${text.slice(0, TASK_LABEL_LIMIT)}…` : text;
}

/** Some conversation waits on the lawyer's approval of a computer action. */
export function approvalParked(state: WorkspaceState): boolean {
  return Object.values(state.pendingConfirmations).some((confirmation) => confirmation.status === 'pending' && confirmation.tool.startsWith('computer__'));
}

export function DesktopSessionCards({ threadId }: { threadId: string }) {
  const requests = useWorkspace((state) => state.sessionRequests);
  const views = useWorkspace((state) => state.sessionViews);
  const label = useWorkspace((state) => taskLabel(state, threadId));
  const parked = useWorkspace(approvalParked);
  const respond = useWorkspace((state) => state.respondSessionRequest);
  const control = useWorkspace((state) => state.respondDesktopSessionControl);
  return (
    <>
      {Object.values(requests).map((request) => (
        <SessionApprovalCard key={request.requestId} request={request} onRespond={(approved, options) => respond(request.requestId, approved, options)} />
      ))}
      {Object.values(views).map((view) => (
        <SessionMonitor key={view.uid} view={view} taskLabel={label} parked={parked} onControl={control} />
      ))}
    </>
  );
}

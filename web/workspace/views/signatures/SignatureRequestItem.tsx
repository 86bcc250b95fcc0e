// One signature request: its file, who signs, when it was asked and where it stands.
import type { SignatureRequest } from '../../../shared/api';
import { Badge } from '../../ui/Badge';
import { requestBadge, requestLine, statusText } from './request-texts';

export function SignatureRequestItem({ request }: { request: SignatureRequest }) {
  const status = statusText(request);
  const tone = request.status === 'completed' ? 'success' : request.status === 'pending' ? 'gold' : status.failed ? 'danger' : 'neutral';
  return (
    <li className="flex items-center gap-3 px-4 py-3">
      <div className="min-w-0 flex-1">
        <div className="truncate text-[13px] font-medium text-ink">{request.filename}</div>
        <div className="text-xs text-ink-muted">
          {requestLine(request)}
          <span className={status.failed ? 'text-danger' : undefined}>{status.text}</span>
        </div>
      </div>
      <Badge tone={tone}>{requestBadge(request)}</Badge>
    </li>
  );
}

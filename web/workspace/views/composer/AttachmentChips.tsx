// The files attached to the next question, with where each one stands.
import { Check, FileText, Image, X } from 'lucide-react';
import { useWorkspace } from '../../stores/context';
import type { Attachment } from '../../stores/workspace-types';
import { Spinner } from '../../ui';
import { attachmentStatusText, attachmentTooltip } from './attachment-status';

function StatusMark({ attachment }: { attachment: Attachment }) {
  if (attachment.status === 'uploading') return <Spinner size={12} className="text-primary-600" />;
  if (attachment.status === 'registered' && attachment.kind === 'document') {
    return <span aria-hidden className="size-1.5 status-pulse rounded-full bg-primary-500" />;
  }
  if (attachment.status === 'indexed') return <Check aria-hidden className="size-3 text-success" />;
  return null;
}

function AttachmentChip({ attachment }: { attachment: Attachment }) {
  const removeAttachment = useWorkspace((state) => state.removeAttachment);
  const failed = attachment.status === 'failed';
  const Mark = attachment.kind === 'image' ? Image : FileText;
  return (
    <li
      title={attachmentTooltip(attachment)}
      data-status={attachment.status}
      className={`flex max-w-[220px] items-center gap-1.5 rounded-md border bg-surface px-2 py-1 text-xs ${
        failed ? 'border-dashed border-danger-line text-danger' : 'border-line text-ink-secondary'
      }`}
    >
      <Mark aria-hidden className="size-3.5 shrink-0" />
      <span className="truncate">{attachment.name}</span>
      <span className="flex shrink-0 items-center gap-1 text-[11px] text-ink-muted">
        <StatusMark attachment={attachment} />
        <span className="max-w-[90px] truncate">{attachmentStatusText(attachment)}</span>
      </span>
      <button
        type="button"
        aria-label={`Remover ${attachment.name}`}
        onClick={() => removeAttachment(attachment.id)}
        className="-mr-1 inline-flex size-4 shrink-0 items-center justify-center rounded text-ink-muted hover:bg-surface-sunken hover:text-ink"
      >
        <X aria-hidden className="size-3" />
      </button>
    </li>
  );
}

export function AttachmentChips({ attachments }: { attachments: Attachment[] }) {
  if (attachments.length === 0) return null;
  return (
    <ul aria-label="Anexos da pergunta" className="m-0 flex list-none flex-wrap gap-1.5 p-0">
      {attachments.map((attachment) => (
        <AttachmentChip key={attachment.id} attachment={attachment} />
      ))}
    </ul>
  );
}

// The status words of an attachment chip in the composer.
import type { Attachment } from '../../stores/workspace-types';

export function attachmentStatusText(attachment: Attachment): string {
  switch (attachment.status) {
    case 'uploading':
      return attachment.progress > 0 ? `Enviando ${Math.round(attachment.progress * 100)}%` : 'Enviando…';
    case 'registered':
      return attachment.kind === 'image' ? 'No caso' : 'Indexando…';
    case 'indexed':
      return 'No caso';
    case 'failed':
      return attachment.error !== undefined && attachment.error !== '' ? attachment.error : 'Falhou';
  }
}

export function attachmentTooltip(attachment: Attachment): string {
  if (attachment.error !== undefined && attachment.error !== '') return attachment.error;
  return `${attachment.name} — ${attachmentStatusText(attachment)}`;
}

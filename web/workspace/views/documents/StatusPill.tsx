// The indexing state of a document as a pill coloured by its tone.
import { Badge } from '../../ui';
import type { StatusLabel } from './document-labels';

export function StatusPill({ label }: { label: StatusLabel }) {
  return (
    <Badge tone={label.tone} className="gap-1.5">
      <span aria-hidden className="size-1.5 shrink-0 rounded-full bg-current" />
      {label.text}
    </Badge>
  );
}

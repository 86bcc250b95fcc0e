// The kind of a file as a small square label.
import { KIND_TITLES, type DocumentKind } from './document-kind';

const LOOKS: Record<DocumentKind, string> = {
  PDF: 'bg-danger-soft text-danger ring-danger-line',
  IMG: 'bg-success-soft text-success ring-success-line',
  DOC: 'bg-info-soft text-info ring-info-line',
  TXT: 'bg-surface-sunken text-ink-muted ring-line',
};

export function KindBadge({ kind }: { kind: DocumentKind }) {
  return (
    <span
      title={KIND_TITLES[kind]}
      className={`inline-flex h-7 w-9 shrink-0 items-center justify-center rounded-md text-[10px] font-bold tracking-wide ring-1 ring-inset ${LOOKS[kind]}`}
    >
      {kind}
    </span>
  );
}

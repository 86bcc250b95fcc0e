// The sources an answer cites: a web address opens outside, a document reference is a plain chip.
import { BookOpen, ExternalLink } from 'lucide-react';
import type { Citation } from '../../stores/workspace-types';

const WEB_SOURCE = /^https?:\/\//i;

const LOOK = 'inline-flex max-w-[260px] items-center gap-1 rounded-md border border-line bg-surface-sunken px-2 py-0.5 text-[11px] text-ink-secondary';

function CitationChip({ citation }: { citation: Citation }) {
  const label = <span className="truncate">{citation.label}</span>;
  if (!WEB_SOURCE.test(citation.sourceRef)) {
    return (
      <span className={LOOK}>
        <BookOpen aria-hidden className="size-3 shrink-0" />
        {label}
      </span>
    );
  }
  return (
    <a
      href={citation.sourceRef}
      target="_blank"
      rel="noopener noreferrer"
      title={citation.sourceRef}
      className={`${LOOK} hover:border-primary-300 hover:text-primary-700`}
    >
      <ExternalLink aria-hidden className="size-3 shrink-0" />
      {label}
    </a>
  );
}

export function CitationChips({ citations }: { citations: Citation[] | undefined }) {
  if (citations === undefined || citations.length === 0) return null;
  return (
    <div className="mt-3">
      <div className="mb-1 text-[10px] font-semibold uppercase tracking-[0.12em] text-ink-muted">Base citada</div>
      <div className="flex flex-wrap gap-1.5">
        {citations.map((citation, index) => (
          <CitationChip key={`${index}-${citation.sourceRef}`} citation={citation} />
        ))}
      </div>
    </div>
  );
}

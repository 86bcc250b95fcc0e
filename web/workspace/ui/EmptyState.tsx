// A centred "nothing here" block: icon tile, title, description and optional actions.
import { Inbox, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

interface EmptyStateProps {
  icon?: LucideIcon;
  title: string;
  description?: ReactNode;
  className?: string;
  children?: ReactNode;
}

export function EmptyState({ icon: Icon = Inbox, title, description, className = '', children }: EmptyStateProps) {
  return (
    <div className={`mx-auto flex max-w-[440px] flex-col items-center px-6 py-16 text-center ${className}`}>
      <div className="mb-4 flex size-12 items-center justify-center rounded-xl border border-primary-200 bg-primary-50 text-primary-600">
        <Icon aria-hidden="true" size={22} strokeWidth={1.75} />
      </div>
      <h2 className="m-0 text-[15px] font-semibold text-ink">{title}</h2>
      {description !== undefined && <p className="mt-1.5 mb-0 text-[13px] leading-5 text-ink-muted">{description}</p>}
      {children !== undefined && <div className="mt-5 flex flex-wrap items-center justify-center gap-2">{children}</div>}
    </div>
  );
}

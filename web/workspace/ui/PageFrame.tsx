// A view's header row (title, optional subtitle and action) above a body that scrolls.
import type { ReactNode } from 'react';

interface PageFrameProps {
  title: string;
  subtitle?: string;
  action?: ReactNode;
  children?: ReactNode;
}

export function PageFrame({ title, subtitle, action, children }: PageFrameProps) {
  return (
    <section className="flex h-full min-h-0 flex-col bg-surface">
      <header className="flex h-[52px] shrink-0 items-center justify-between gap-4 border-b border-line px-6">
        <div className="min-w-0">
          <h1 className="m-0 truncate text-[15px] font-semibold leading-5 tracking-tight text-ink">{title}</h1>
          {subtitle !== undefined && <p className="m-0 truncate text-xs text-ink-muted">{subtitle}</p>}
        </div>
        {action !== undefined && <div className="flex shrink-0 items-center gap-2">{action}</div>}
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
    </section>
  );
}

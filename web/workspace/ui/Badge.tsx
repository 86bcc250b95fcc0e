// A one-line inline label coloured by tone.
import type { ReactNode } from 'react';

export type BadgeTone = 'neutral' | 'gold' | 'success' | 'warning' | 'danger' | 'info' | 'dark';

const TONES: Record<BadgeTone, string> = {
  neutral: 'border-line bg-surface-sunken text-ink-secondary',
  gold: 'border-primary-200 bg-primary-50 text-primary-700',
  success: 'border-success-line bg-success-soft text-success',
  warning: 'border-warning-line bg-warning-soft text-warning',
  danger: 'border-danger-line bg-danger-soft text-danger',
  info: 'border-info-line bg-info-soft text-info',
  dark: 'border-sidebar-line bg-sidebar-raise text-sidebar-ink',
};

export function Badge({ tone = 'neutral', className = '', children }: { tone?: BadgeTone; className?: string; children: ReactNode }) {
  return (
    <span
      className={`inline-flex max-w-full items-center gap-1 truncate whitespace-nowrap rounded-full border px-2 py-0.5 text-[11px] font-medium leading-4 ${TONES[tone]} ${className}`}
    >
      {children}
    </span>
  );
}

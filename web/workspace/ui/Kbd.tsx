// A key cap such as "Ctrl", "K", "Esc" or "Espaço".
import type { ReactNode } from 'react';

export type KbdTone = 'light' | 'dark';

const TONES: Record<KbdTone, string> = {
  light: 'border-line-strong bg-surface-sunken text-ink-muted',
  dark: 'border-sidebar-line bg-sidebar-hover text-sidebar-muted',
};

export function Kbd({ children, tone = 'light', className = '' }: { children: ReactNode; tone?: KbdTone; className?: string }) {
  return (
    <kbd
      className={`inline-flex h-[18px] min-w-[18px] items-center justify-center rounded border border-b-2 px-1 font-sans text-[10px] font-medium leading-none ${TONES[tone]} ${className}`}
    >
      {children}
    </kbd>
  );
}

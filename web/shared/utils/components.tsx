// Two small building blocks shared by panels.
import type { ReactNode } from 'react';

export function SectionLabel({ children, count, className = '' }: { children: ReactNode; count?: number; className?: string }) {
  return (
    <div className={`text-[10px] font-semibold uppercase tracking-[0.12em] text-sidebar-muted ${className}`}>
      {children}
      {count !== undefined && <span className="ml-1.5 normal-case tracking-normal">{count}</span>}
    </div>
  );
}

interface PanelRowProps {
  children: ReactNode;
  className?: string;
  onClick?: () => void;
  title?: string;
  as?: 'div' | 'button';
}

export function PanelRow({ children, className = '', onClick, title, as = 'div' }: PanelRowProps) {
  const look = `rounded-md px-2 py-1.5 transition-colors hover:bg-white/5 ${className}`;
  if (as === 'button') {
    return (
      <button type="button" className={`block w-full text-left ${look}`} onClick={onClick} title={title}>
        {children}
      </button>
    );
  }
  return (
    <div className={look} onClick={onClick} title={title}>
      {children}
    </div>
  );
}

// The layout's outer frame. In an ordinary browser the workspace is drawn as a desktop window
// on the canvas; inside the desktop shell the real window already is one, so it just fills it.
import type { ReactNode } from 'react';
import { isDesktopHost } from '../../shared/host';

export function WindowFrame({ children }: { children: ReactNode }) {
  if (isDesktopHost) return <div className="flex h-full overflow-hidden bg-canvas">{children}</div>;
  return (
    <div className="relative h-full overflow-hidden bg-canvas p-3">
      <div aria-hidden="true" className="pointer-events-none absolute inset-0">
        <div className="absolute -top-40 -left-32 size-[520px] rounded-full bg-primary-500/15 blur-2xl" />
        <div className="absolute -right-40 -bottom-48 size-[560px] rounded-full bg-sky-500/10 blur-2xl" />
      </div>
      <div className="relative flex h-full overflow-hidden rounded-xl border border-white/10 shadow-window">{children}</div>
    </div>
  );
}

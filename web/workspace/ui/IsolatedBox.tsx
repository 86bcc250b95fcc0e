// A box laid out apart from the page around it (contain: strict) that still takes the height of
// what it holds: a ResizeObserver hands that height to it. In a flex column, a change inside an
// ordinary child (a word, a disabled button) lays the column out again, and WebKit's shared-memory
// renderer then repaints the siblings whole; behind this box the siblings are left alone.
import { useLayoutEffect, useRef, type ReactNode } from 'react';

export function IsolatedBox({ className = '', children }: { className?: string; children: ReactNode }) {
  const outer = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const box = outer.current;
    const content = inner.current;
    if (box === null || content === null || typeof ResizeObserver === 'undefined') return;
    const fit = () => {
      const height = `${content.offsetHeight}px`;
      if (box.style.height !== height) box.style.height = height;
    };
    fit();
    const observer = new ResizeObserver(fit);
    observer.observe(content);
    return () => observer.disconnect();
  }, []);
  return (
    <div ref={outer} className="shrink-0 [contain:strict]">
      <div ref={inner} className={className}>
        {children}
      </div>
    </div>
  );
}

// The blocks of finished lines of a paragraph being streamed: where each ends in its text, found
// after each commit by `nextEnd`, and dropped when the text or the width they were found at changes.
import { useLayoutEffect, useReducer, useRef, type RefObject } from 'react';

export interface FinishedLines {
  /** Where each block of finished lines ends in the text, ascending (none after a reset). */
  ends(): readonly number[];
  /** The paragraph is drawn as one again (it turned into something else). */
  reset(): void;
}

export function useFinishedLines(text: string, box: RefObject<HTMLElement | null>, nextEnd: () => number | null): FinishedLines {
  const ends = useRef<number[]>([]);
  const prefix = useRef('');
  const [, refresh] = useReducer((count: number) => count + 1, 0);
  const reset = () => {
    ends.current = [];
    prefix.current = '';
  };
  // A table row reaches back over its whole line, so a paragraph holding a pipe is never split.
  if (!text.startsWith(prefix.current) || text.includes('|')) reset();

  useLayoutEffect(() => {
    const end = nextEnd();
    if (end === null || end <= (ends.current.at(-1) ?? 0)) return;
    ends.current = [...ends.current, end];
    prefix.current = text.slice(0, end);
    refresh();
  });

  // The lines were found at this width: at another, the paragraph is laid out whole again.
  const element = box.current;
  useLayoutEffect(() => {
    if (element === null || typeof ResizeObserver === 'undefined') return;
    let width: number | null = null;
    const observer = new ResizeObserver(([entry]) => {
      const next = entry!.contentRect.width;
      if (width !== null && next !== width && ends.current.length > 0) {
        reset();
        refresh();
      }
      width = next;
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);

  return { ends: () => ends.current, reset };
}

// The theme's `--<name>` shadow painted for one box, as tall as the box is (see painted-shadow.ts):
// for a box shorter than its own blur, such as the composer, no image of one height fits all.
// It is painted again when the box's height changes.
import { useLayoutEffect, type RefObject } from 'react';
import { installPaintedShadow } from './painted-shadow';

export function usePaintedShadow(ref: RefObject<HTMLElement | null>, name: string, radius: number): void {
  useLayoutEffect(() => {
    const box = ref.current;
    if (box === null || typeof ResizeObserver === 'undefined') return;
    let paintedHeight = -1;
    const paint = (height: number) => {
      if (height === paintedHeight || height === 0) return;
      paintedHeight = height;
      installPaintedShadow(box, name, radius, height);
    };
    paint(box.getBoundingClientRect().height);
    const observer = new ResizeObserver(([entry]) => {
      const height = entry?.borderBoxSize?.[0]?.blockSize;
      if (height !== undefined) paint(height);
    });
    observer.observe(box);
    return () => observer.disconnect();
  }, [ref, name, radius]);
}

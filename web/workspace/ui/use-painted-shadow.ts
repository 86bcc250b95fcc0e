// The theme's `--<name>` shadow painted for one box, as tall as the box is (see painted-shadow.ts):
// for a box shorter than its own blur, such as the composer, no image of one height fits all.
// The image is set on the box as `--painted-<name>`, for the utility of that name, and painted
// again when the box's height changes.
import { useLayoutEffect, type RefObject } from 'react';
import { paintShadow, paintingScale } from './painted-shadow';

export function usePaintedShadow(ref: RefObject<HTMLElement | null>, name: string, radius: number): void {
  useLayoutEffect(() => {
    const box = ref.current;
    if (box === null || typeof ResizeObserver === 'undefined') return;
    const shadow = getComputedStyle(document.documentElement).getPropertyValue(`--${name}`);
    if (shadow.trim() === '') {
      console.warn(`--${name} not painted: the theme has no --${name}`);
      return;
    }
    const scale = paintingScale();
    let paintedHeight = -1;
    const paint = (height: number) => {
      if (height === paintedHeight || height === 0) return;
      paintedHeight = height;
      const image = paintShadow(shadow, radius, scale, height);
      if (image === null) return;
      box.style.setProperty(`--painted-${name}`, image);
      box.style.setProperty(`--${name}-unless-painted`, 'none');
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

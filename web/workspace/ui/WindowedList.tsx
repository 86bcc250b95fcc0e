// A long list drawn only near its viewport: the rows outside it are stood in for by padding, so a
// list of thousands costs what its visible part costs. Rows may differ in height: every drawn row
// is measured, and rows never drawn count at the estimate.
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

type Key = string | number;

interface WindowedListProps<T> {
  items: readonly T[];
  itemKey(item: T): Key;
  renderItem(item: T, index: number): ReactNode;
  /** The height of a row not yet drawn, in pixels. */
  estimatedRowHeight: number;
  /** How far beyond each edge of the viewport rows are drawn, in pixels. */
  overscan?: number;
  /** Classes of the scrolling box; they must bound its height (max-h-…, or flex-1 in a parent of fixed height). */
  className?: string;
  /** Each change of `items` scrolls to the end and keeps it there until the reader scrolls away, as a live log does. */
  followEnd?: boolean;
  'aria-label'?: string;
}

// Before the box has a layout (its first frame, or a page without layout) the window assumes this.
const UNLAID_HEIGHT = 800;

/** The smallest index i with offsets[i] > value (offsets ascending), or offsets.length. */
function firstAfter(offsets: readonly number[], value: number): number {
  let low = 0;
  let high = offsets.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (offsets[middle]! > value) high = middle;
    else low = middle + 1;
  }
  return low;
}

export function WindowedList<T>({
  items, itemKey, renderItem, estimatedRowHeight, overscan = 400, className = '', followEnd = false, 'aria-label': label,
}: WindowedListProps<T>) {
  const box = useRef<HTMLDivElement>(null);
  const drawn = useRef<HTMLDivElement>(null);
  const heights = useRef(new Map<Key, number>());
  const keyOf = useRef(itemKey);
  keyOf.current = itemKey;
  const [view, setView] = useState({ top: 0, height: 0 });
  const [measured, setMeasured] = useState(0);

  // offsets[i] is where row i starts; offsets[n] is the whole height.
  const offsets = useMemo(() => {
    const result = new Array<number>(items.length + 1);
    result[0] = 0;
    for (let i = 0; i < items.length; i += 1) {
      result[i + 1] = result[i]! + (heights.current.get(keyOf.current(items[i]!)) ?? estimatedRowHeight);
    }
    return result;
    // `measured` stands for the contents of `heights`.
  }, [items, estimatedRowHeight, measured]);

  const height = view.height > 0 ? view.height : UNLAID_HEIGHT;
  const start = Math.max(0, Math.min(items.length, firstAfter(offsets, view.top - overscan) - 1));
  const end = Math.max(start, Math.min(items.length, firstAfter(offsets, view.top + height + overscan)));
  const total = offsets[items.length]!;

  useLayoutEffect(() => {
    const element = box.current;
    if (element === null) return;
    const read = () =>
      setView((current) =>
        current.height === element.clientHeight && current.top === element.scrollTop
          ? current
          : { top: element.scrollTop, height: element.clientHeight },
      );
    read();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(read);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // A change of `items` pins the view to the end until the reader scrolls away from it. Pinned, it
  // is scrolled before the frame is painted, and again after rows turn out taller than counted, so
  // the last line shows whole and never as padding.
  const followed = useRef<readonly T[] | null>(null);
  const pinned = useRef(false);
  useLayoutEffect(() => {
    const element = box.current;
    if (!followEnd || element === null) return;
    if (followed.current !== items) {
      followed.current = items;
      pinned.current = true;
    }
    if (!pinned.current) return;
    element.scrollTop = element.scrollHeight;
    setView((current) => (current.top === element.scrollTop ? current : { ...current, top: element.scrollTop }));
  });

  // Measures the drawn rows; a row above the viewport that turns out taller or shorter than
  // counted moves the scroll position by the difference, so what is in view stays in place.
  useLayoutEffect(() => {
    const rows = drawn.current;
    const element = box.current;
    if (rows === null || element === null) return;
    const scrollTop = element.scrollTop;
    let changed = false;
    let above = 0;
    for (let i = 0; i < rows.children.length && start + i < items.length; i += 1) {
      const size = rows.children[i]!.getBoundingClientRect().height;
      if (size <= 0) continue;
      const key = keyOf.current(items[start + i]!);
      const counted = heights.current.get(key) ?? estimatedRowHeight;
      if (Math.abs(size - counted) < 0.5) {
        heights.current.set(key, counted);
        continue;
      }
      heights.current.set(key, size);
      changed = true;
      if (offsets[start + i + 1]! <= scrollTop) above += size - counted;
    }
    if (!changed) return;
    if (above !== 0) element.scrollTop = scrollTop + above;
    setMeasured((count) => count + 1);
  });

  return (
    <div
      ref={box}
      role="list"
      aria-label={label}
      onScroll={(event) => {
        const element = event.currentTarget;
        const top = element.scrollTop;
        if (top + element.clientHeight < element.scrollHeight - 1) pinned.current = false;
        setView((current) => (current.top === top ? current : { ...current, top }));
      }}
      className={`overflow-y-auto ${className}`}
    >
      <div ref={drawn} style={{ paddingTop: offsets[start], paddingBottom: total - offsets[end]! }}>
        {items.slice(start, end).map((item, offset) => (
          <div key={itemKey(item)} role="listitem" aria-posinset={start + offset + 1} aria-setsize={items.length}>
            {renderItem(item, start + offset)}
          </div>
        ))}
      </div>
    </div>
  );
}

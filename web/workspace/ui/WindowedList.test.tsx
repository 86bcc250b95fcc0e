import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { WindowedList } from './WindowedList';

// A box 200 px high, rows counted at 20 px, 100 px drawn beyond each edge.
const ITEMS = Array.from({ length: 5000 }, (_, i) => ({ id: `s${i}`, text: `linha ${i}` }));

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(200);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// From now on every drawn row measures `height` px.
function rowsMeasure(height: number) {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const size = this.getAttribute('role') === 'listitem' ? height : 0;
    return { height: size, width: 0, top: 0, left: 0, bottom: size, right: 0, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
  });
}

function mount() {
  render(
    <WindowedList
      aria-label="Linhas"
      items={ITEMS}
      itemKey={(item) => item.id}
      estimatedRowHeight={20}
      overscan={100}
      renderItem={(item) => <p>{item.text}</p>}
    />,
  );
  const box = screen.getByRole('list', { name: 'Linhas' });
  let top = 0;
  Object.defineProperty(box, 'scrollTop', { get: () => top, set: (value: number) => (top = value), configurable: true });
  const scrollTo = (value: number) => act(() => {
    top = value;
    fireEvent.scroll(box);
  });
  const drawn = () => screen.getAllByRole('listitem').map((row) => Number(row.getAttribute('aria-posinset')));
  const padding = () => {
    const inner = box.firstElementChild as HTMLElement;
    return [parseFloat(inner.style.paddingTop), parseFloat(inner.style.paddingBottom)];
  };
  return { box, scrollTo, drawn, padding, top: () => top };
}

describe('WindowedList', () => {
  it('draws only the rows near the viewport and pads for the rest', () => {
    const list = mount();
    // 0 to 300 px: rows 1 to 16 of 5000.
    expect(list.drawn()).toEqual(Array.from({ length: 16 }, (_, i) => i + 1));
    expect(screen.getAllByRole('listitem')[0]!.getAttribute('aria-setsize')).toBe('5000');
    expect(list.padding()).toEqual([0, (5000 - 16) * 20]);
  });

  it('follows the scroll position, to the last row', () => {
    const list = mount();
    list.scrollTo(10_000);
    // 9,900 to 10,300 px: rows 496 to 516.
    expect(list.drawn()[0]).toBe(496);
    expect(list.drawn().at(-1)).toBe(516);
    expect(list.padding()).toEqual([495 * 20, (5000 - 516) * 20]);
    expect(screen.getByText('linha 500')).toBeTruthy();
    list.scrollTo(5000 * 20 - 200);
    expect(list.drawn().at(-1)).toBe(5000);
    expect(list.padding()[1]).toBe(0);
  });

  it('counts drawn rows at their measured height and keeps the row in view in place', () => {
    const list = mount();
    rowsMeasure(40);
    list.scrollTo(10_000);
    // Rows 496 to 500 lie above the viewport and measure 20 px more each than counted: the scroll
    // moves by 100 px, so row 501, at the top before, is still there.
    expect(list.top()).toBe(10_100);
    expect(list.padding()[0]).toBe(495 * 20);
    // 9,900 to 10,300 px now hold rows 496 to 506, at 40 px each.
    expect(list.drawn()).toEqual(Array.from({ length: 11 }, (_, i) => 496 + i));
    // Below them, rows 507 to 516 were measured in the first pass; the rest count at 20 px.
    expect(list.padding()[1]).toBe(10 * 40 + (5000 - 516) * 20);
  });

  it('follows the end of a growing list, its new last row whole once measured', () => {
    // The box's content is its padding and its drawn rows; a scroll position is kept per box,
    // clamped as a browser does.
    let rowHeight = 20;
    const positions = new WeakMap<Element, number>();
    vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
      const inner = this.firstElementChild as HTMLElement | null;
      if (this.getAttribute('role') !== 'list' || inner === null) return 0;
      return parseFloat(inner.style.paddingTop) + parseFloat(inner.style.paddingBottom) + inner.children.length * rowHeight;
    });
    vi.spyOn(HTMLElement.prototype, 'scrollTop', 'get').mockImplementation(function (this: HTMLElement) {
      return positions.get(this) ?? 0;
    });
    vi.spyOn(HTMLElement.prototype, 'scrollTop', 'set').mockImplementation(function (this: HTMLElement, value: number) {
      positions.set(this, Math.max(0, Math.min(value, this.scrollHeight - 200)));
    });
    // The same lines are the same array, as a store hands them over.
    const lists = new Map<number, typeof ITEMS>();
    const linesUpTo = (count: number) => lists.get(count) ?? lists.set(count, ITEMS.slice(0, count)).get(count)!;
    const draw = (count: number) => (
      <WindowedList
        aria-label="Linhas"
        items={linesUpTo(count)}
        itemKey={(item) => item.id}
        estimatedRowHeight={20}
        overscan={100}
        followEnd
        renderItem={(item) => <p>{item.text}</p>}
      />
    );
    const drawn = () => screen.getAllByRole('listitem').map((row) => Number(row.getAttribute('aria-posinset')));
    const box = () => screen.getByRole('list', { name: 'Linhas' });
    const atEnd = () => box().scrollTop === box().scrollHeight - 200;
    const { rerender } = render(draw(1000));
    // Scrolled to 19,800 px, the end: rows 986 to 1000 (100 px above the 200 px box).
    expect(drawn()).toEqual(Array.from({ length: 15 }, (_, i) => 986 + i));
    expect(atEnd()).toBe(true);
    // The next row measures 40 px, not the 20 counted: the view still ends at it.
    rowHeight = 40;
    rowsMeasure(40);
    rerender(draw(1001));
    expect(drawn().at(-1)).toBe(1001);
    expect(atEnd()).toBe(true);
    // Scrolled away from the end, the reader is left there until the next line.
    act(() => {
      box().scrollTop = 5000;
      fireEvent.scroll(box());
    });
    rerender(draw(1001));
    expect(atEnd()).toBe(false);
    expect(screen.getByText('linha 250')).toBeTruthy();
    rerender(draw(1002));
    expect(drawn().at(-1)).toBe(1002);
    expect(atEnd()).toBe(true);
  });
});

// Closes an open popover or menu on Escape and on a mouse press outside the element that holds
// both it and its toggle (a press on the toggle is the toggle's own business).
import { useEffect, useRef, type RefObject } from 'react';

export function useDismiss(open: boolean, container: RefObject<HTMLElement | null>, close: () => void): void {
  const latestClose = useRef(close);
  useEffect(() => {
    latestClose.current = close;
  });
  useEffect(() => {
    if (!open) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') latestClose.current();
    };
    const onPress = (event: MouseEvent) => {
      const inside = event.target instanceof Node && container.current?.contains(event.target);
      if (!inside) latestClose.current();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('mousedown', onPress);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('mousedown', onPress);
    };
  }, [open, container]);
}

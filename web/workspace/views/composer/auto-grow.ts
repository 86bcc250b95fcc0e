// Lets a text field grow with what is written, up to a height past which it scrolls.
import { useLayoutEffect, type RefObject } from 'react';

export function useAutoGrow(field: RefObject<HTMLTextAreaElement | null>, text: string, maxHeight: number): void {
  useLayoutEffect(() => {
    const element = field.current;
    if (element === null) return;
    element.style.height = 'auto';
    const needed = element.scrollHeight;
    // A field not laid out yet measures 0: leave it at its rows.
    if (needed === 0) return;
    element.style.height = `${Math.min(needed, maxHeight)}px`;
    element.style.overflowY = needed > maxHeight ? 'auto' : 'hidden';
  }, [field, text, maxHeight]);
}

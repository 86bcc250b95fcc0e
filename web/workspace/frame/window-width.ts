// The window's inner width, re-read on every resize, for the frame's width-dependent parts.
import { useSyncExternalStore } from 'react';

export const USER_LABEL_MIN_WIDTH = 1024;
export const OVERLAY_WORD_MIN_WIDTH = 1280;

function subscribe(onChange: () => void): () => void {
  window.addEventListener('resize', onChange);
  return () => window.removeEventListener('resize', onChange);
}

const read = (): number => window.innerWidth;

export function useWindowWidth(): number {
  return useSyncExternalStore(subscribe, read, read);
}

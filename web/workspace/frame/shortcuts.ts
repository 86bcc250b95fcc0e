// The workspace's keyboard shortcuts. On Linux they are Control-based; Command (Meta) also counts
// for K and N. The overlay takes Ctrl+Alt+Space because window managers keep Alt+Space for their
// window menu; it is matched on the physical key, since the character it yields varies by layout.
import { useEffect } from 'react';
import type { WorkspaceStore } from '../stores/context';

export type Shortcut = 'palette' | 'new-conversation' | 'overlay';

type KeyPress = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey'>;

export function shortcutFor(event: KeyPress): Shortcut | null {
  const command = event.ctrlKey || event.metaKey;
  const key = event.key.toLowerCase();
  if (command && key === 'k') return 'palette';
  if (command && key === 'n') return 'new-conversation';
  if (event.ctrlKey && event.altKey && event.code === 'Space') return 'overlay';
  return null;
}

function run(shortcut: Shortcut, store: WorkspaceStore): void {
  const state = store.getState();
  if (shortcut === 'palette') state.setPaletteOpen(!state.paletteOpen);
  else if (shortcut === 'new-conversation') state.newConversation();
  else state.toggleOverlay();
}

/** Listens on the window's key presses for as long as the calling component is mounted. */
export function useWorkspaceShortcuts(store: WorkspaceStore): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent): void => {
      const shortcut = shortcutFor(event);
      if (shortcut === null) return;
      event.preventDefault();
      run(shortcut, store);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [store]);
}

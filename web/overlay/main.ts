import './overlay.css';
import { nativeHost } from '../shared/host';
import { invoke } from '../shared/shell';

// Both operations act on this page's own window; the answers are not awaited.
const label = nativeHost?.windowLabel ?? 'gate-overlay';

export function startOverlay(): void {
  const bar = document.getElementById('overlay-bar');
  const close = document.getElementById('overlay-close');
  bar?.addEventListener('mousedown', (event) => {
    event.preventDefault();
    invoke('plugin:window|start_dragging', { label }).catch(() => undefined);
  });
  close?.addEventListener('click', () => {
    invoke('plugin:window|close', { label }).catch(() => undefined);
  });
}

startOverlay();

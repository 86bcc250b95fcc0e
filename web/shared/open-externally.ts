// Opens an address outside the page: the system browser inside the desktop shell (its
// open_external command takes only https), a new tab elsewhere.
import { invoke, isDesktopHost } from './shell';

export async function openExternally(url: string): Promise<void> {
  if (isDesktopHost) {
    await invoke('open_external', { url });
    return;
  }
  globalThis.open(url, '_blank', 'noopener');
}

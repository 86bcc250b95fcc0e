// Google sign-in inside the desktop shell: the shell's relay opens the system browser
// and delivers the Google ID token back as the "google-login" event.
import type { FirebaseRelaySettings, ShellPort } from './ports';

export const GOOGLE_WAIT_MS = 300_000;

interface RelayPayload {
  idToken?: unknown;
  error?: unknown;
}

export function attemptState(randomBytes: (length: number) => Uint8Array): string {
  return Array.from(randomBytes(16), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/** Resolves with the Google ID token of the first "google-login" event after the subscription; rejects otherwise. */
export async function relayGoogleToken(
  shell: ShellPort,
  firebase: FirebaseRelaySettings,
  randomBytes: (length: number) => Uint8Array,
): Promise<string> {
  const state = attemptState(randomBytes);
  let finish: (payload: RelayPayload) => void = () => undefined;
  const outcome = new Promise<RelayPayload>((resolve) => {
    finish = resolve;
  });
  // Listening and the timer both start before the command, so no event can be missed.
  const timer = setTimeout(() => finish({ error: 'timeout' }), GOOGLE_WAIT_MS);
  let unlisten: (() => Promise<void>) | null = null;
  try {
    unlisten = await shell.listen<unknown>('google-login', (event) => {
      clearTimeout(timer);
      const payload = event.payload;
      finish(typeof payload === 'object' && payload !== null ? (payload as RelayPayload) : {});
    });
    const config = JSON.stringify({ apiKey: firebase.apiKey, authDomain: firebase.authDomain, projectId: firebase.projectId });
    await shell.invoke('google_login_start', { config, state });
    const payload = await outcome;
    if (typeof payload.idToken === 'string' && payload.idToken !== '') return payload.idToken;
    throw new Error(typeof payload.error === 'string' && payload.error !== '' ? payload.error : 'google_login_failed');
  } finally {
    clearTimeout(timer);
    unlisten?.().catch((error: unknown) => console.error('unlisten of google-login failed', error));
  }
}

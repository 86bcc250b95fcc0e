// The object the desktop shell injects into top-level frames of its own origin.
// Everything here is read once, when the first module of the page loads.

export interface NativeEvent {
  event: string;
  id: number;
  payload: unknown;
}

export interface NativeHost {
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (e: NativeEvent) => void): Promise<() => Promise<void>>;
  convertFileSrc(path: string): string;
  readonly windowLabel: string;
}

declare global {
  interface Window {
    readonly __NORVALESK__?: NativeHost;
  }
}

function readInjectedHost(): NativeHost | null {
  if (typeof window === 'undefined') return null;
  const injected: unknown = window.__NORVALESK__;
  return typeof injected === 'object' && injected !== null ? (injected as NativeHost) : null;
}

export const nativeHost: NativeHost | null = readInjectedHost();

/** True when the page runs inside the desktop shell rather than an ordinary browser. */
export const isDesktopHost: boolean = nativeHost !== null;

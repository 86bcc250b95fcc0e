// The pages' only way to the native side. Everything goes through the object
// the shell injects; outside the shell every call fails with ShellUnavailableError.
import { isDesktopHost, nativeHost, type NativeHost } from './host';

export { isDesktopHost };

export type InvokeArgs = Record<string, unknown>;

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type UnlistenFn = () => Promise<void>;

/** What the updater's check answers when a newer build exists. */
export interface UpdateDescriptor {
  version: string;
  body?: string | null;
  currentVersion?: string;
  date?: string | null;
  [field: string]: unknown;
}

export class ShellUnavailableError extends Error {
  readonly operation: string;

  constructor(operation: string) {
    super(
      `"${operation}" só está disponível no aplicativo de desktop Norvalesk ` +
        `(the desktop shell interface is not present on this page).`,
    );
    this.name = 'ShellUnavailableError';
    this.operation = operation;
  }
}

type HostFunction = Exclude<keyof NativeHost, 'windowLabel'>;

function requireHost(operation: string, member: HostFunction): NativeHost {
  if (nativeHost === null || typeof nativeHost[member] !== 'function') {
    throw new ShellUnavailableError(operation);
  }
  return nativeHost;
}

// Runs a host call so that a missing host or a synchronous throw becomes a rejection.
function callHost<T>(operation: string, member: HostFunction, run: (host: NativeHost) => Promise<unknown>): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    try {
      resolve(run(requireHost(operation, member)) as Promise<T>);
    } catch (error) {
      reject(error);
    }
  });
}

/**
 * Invokes a command or a shell operation. Resolves with the parsed JSON answer;
 * a native failure rejects with the shell's error text (a plain string).
 */
export function invoke<T = unknown>(command: string, args?: InvokeArgs): Promise<T> {
  return callHost<T>(command, 'invoke', (host) =>
    args === undefined ? host.invoke(command) : host.invoke(command, args),
  );
}

/** Subscribes to a shell event; the returned function unsubscribes (calling it again does nothing). */
export async function listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let active = true;
  const nativeUnlisten = await callHost<() => Promise<void>>(`listen ${event}`, 'listen', (host) =>
    host.listen(event, (delivered) => {
      if (!active) return;
      try {
        handler(delivered as ShellEvent<T>);
      } catch (error) {
        // One faulty handler must not stop the shell from delivering to the others.
        console.error(`handler of shell event "${event}" failed`, error);
      }
    }),
  );
  return async () => {
    if (!active) return;
    active = false;
    await nativeUnlisten();
  };
}

/** Like listen, but the handler runs for the first event only and the subscription then ends. */
export async function once<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  let fired = false;
  let unlisten: UnlistenFn | null = null;
  const stop = (): void => {
    unlisten?.().catch((error: unknown) => console.error(`unlisten of shell event "${event}" failed`, error));
  };
  unlisten = await listen<T>(event, (delivered) => {
    if (fired) return;
    fired = true;
    stop();
    handler(delivered);
  });
  // The shell may deliver before the subscription's promise settles.
  if (fired) stop();
  return unlisten;
}

export function appVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

export const updater = {
  /** Resolves with the newer build's description, or null when the running build is current. */
  check(): Promise<UpdateDescriptor | null> {
    return invoke<UpdateDescriptor | null>('plugin:updater|check');
  },
  /** Downloads the update, verifies its signature and installs it. */
  downloadAndInstall(): Promise<void> {
    return invoke<void>('plugin:updater|download_and_install');
  },
};

export function restart(): Promise<void> {
  return invoke<void>('plugin:process|restart');
}

export const currentWindow = {
  /** The label of the window this page runs in, or null outside the shell. */
  get label(): string | null {
    return nativeHost?.windowLabel ?? null;
  },
  startDragging(): Promise<void> {
    return windowOperation('plugin:window|start_dragging');
  },
  close(): Promise<void> {
    return windowOperation('plugin:window|close');
  },
};

function windowOperation(operation: string): Promise<void> {
  return callHost<void>(operation, 'invoke', (host) => host.invoke(operation, { label: host.windowLabel }));
}

/** Turns a local file path into the loopback address that serves it (recordings for <audio>). */
export function convertFileSrc(path: string): string {
  return requireHost('convertFileSrc', 'convertFileSrc').convertFileSrc(path);
}

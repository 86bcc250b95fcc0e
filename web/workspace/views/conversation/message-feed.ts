// One store subscription for all the messages of a conversation. Each message component hears
// only of a change to its own message, so a token costs one listener, not one per message.
import type { WorkspaceStore } from '../../stores/context';
import type { Message, WorkspaceState } from '../../stores/workspace-types';
import { findThread, isConfirmationPending } from './conversation-state';

type Listener = () => void;

const NO_MESSAGES: readonly Message[] = [];

export class MessageFeed {
  private readonly listeners = new Map<number, Set<Listener>>();
  private stopWatching: (() => void) | null = null;
  private seen: readonly Message[] = NO_MESSAGES;
  private seenPending = false;

  constructor(
    private readonly store: WorkspaceStore,
    private readonly threadId: string,
  ) {}

  /** The message at `index` now: read from the store itself, so it is never behind it. */
  message(index: number): Message | undefined {
    return this.messagesOf(this.store.getState())[index];
  }

  confirmationPending(): boolean {
    return isConfirmationPending(this.store.getState(), this.threadId);
  }

  /** Calls `listener` when the message at `index`, or the confirmation state, changes. */
  subscribe(index: number, listener: Listener): () => void {
    let set = this.listeners.get(index);
    if (set === undefined) this.listeners.set(index, (set = new Set()));
    set.add(listener);
    this.watch();
    return () => {
      set.delete(listener);
      if (set.size === 0) this.listeners.delete(index);
      if (this.listeners.size === 0) this.unwatch();
    };
  }

  private messagesOf(state: WorkspaceState): readonly Message[] {
    return findThread(state, this.threadId)?.messages ?? NO_MESSAGES;
  }

  private watch() {
    if (this.stopWatching !== null) return;
    const state = this.store.getState();
    this.seen = this.messagesOf(state);
    this.seenPending = isConfirmationPending(state, this.threadId);
    this.stopWatching = this.store.subscribe((next) => this.changed(next));
  }

  private unwatch() {
    this.stopWatching?.();
    this.stopWatching = null;
    this.seen = NO_MESSAGES;
  }

  private changed(state: WorkspaceState) {
    const messages = this.messagesOf(state);
    const pending = isConfirmationPending(state, this.threadId);
    const before = this.seen;
    const everyone = pending !== this.seenPending;
    this.seen = messages;
    this.seenPending = pending;
    if (messages === before && !everyone) return;
    for (const [index, set] of [...this.listeners]) {
      if (everyone || messages[index] !== before[index]) for (const listener of [...set]) listener();
    }
  }
}

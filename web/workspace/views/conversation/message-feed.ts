// One store subscription for all the messages of a conversation. Each message component hears
// only of a change to its own message, so a token costs one listener, not one per message; the
// list reads the ids from here too, as an array that stays the same through tokens.
import type { WorkspaceStore } from '../../stores/context';
import type { Message, WorkspaceState } from '../../stores/workspace-types';
import { findThread, isConfirmationPending } from './conversation-state';

type Listener = () => void;

const NO_MESSAGES: readonly Message[] = [];
const NO_IDS: readonly string[] = [];

function sameIds(ids: readonly string[], messages: readonly Message[]): boolean {
  if (ids.length !== messages.length) return false;
  for (let i = 0; i < ids.length; i++) if (ids[i] !== messages[i]!.id) return false;
  return true;
}

export class MessageFeed {
  private readonly listeners = new Map<number, Set<Listener>>();
  private stopWatching: (() => void) | null = null;
  private seen: readonly Message[] = NO_MESSAGES;
  private seenPending = false;
  private ids: readonly string[] = NO_IDS;
  private idsFrom: readonly Message[] = NO_MESSAGES;

  constructor(
    private readonly store: WorkspaceStore,
    private readonly threadId: string,
  ) {}

  /** The message at `index` now: read from the store itself, so it is never behind it. */
  message(index: number): Message | undefined {
    return this.messagesOf(this.store.getState())[index];
  }

  /** The ids of the messages in `state`: the same array for as long as they stay the same. */
  idsIn(state: WorkspaceState): readonly string[] {
    const messages = this.messagesOf(state);
    if (messages !== this.idsFrom) {
      if (!sameIds(this.ids, messages)) this.ids = messages.map((message) => message.id);
      this.idsFrom = messages;
    }
    return this.ids;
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
    // A token changes one message: the others are stepped over by index, not by listener.
    const heard: Listener[] = [];
    const hear = (index: number) => {
      const set = this.listeners.get(index);
      if (set !== undefined) heard.push(...set);
    };
    if (everyone) for (const index of this.listeners.keys()) hear(index);
    else for (let i = 0, end = Math.max(messages.length, before.length); i < end; i++) if (messages[i] !== before[i]) hear(i);
    for (const listener of heard) listener();
  }
}

// The context mode chosen per conversation, kept in local storage; only "office" entries count.
import type { ContextMode } from './workspace-types';

export const CONTEXT_MODE_KEY = 'norvalesk.context-mode';

export function readContextModes(): Record<string, ContextMode> {
  try {
    const parsed: unknown = JSON.parse(globalThis.localStorage.getItem(CONTEXT_MODE_KEY) ?? '');
    if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return {};
    return Object.fromEntries(Object.entries(parsed).filter(([, mode]) => mode === 'office')) as Record<string, ContextMode>;
  } catch {
    return {};
  }
}

export function writeContextModes(modes: Record<string, ContextMode>): void {
  try {
    globalThis.localStorage.setItem(CONTEXT_MODE_KEY, JSON.stringify(modes));
  } catch {
    // Storage that cannot be written keeps the choice for this page only.
  }
}

/** Stores `mode` for one conversation on top of what is stored. */
export function storeContextMode(conversationId: string, mode: ContextMode): Record<string, ContextMode> {
  const stored: Record<string, ContextMode> = { ...readContextModes(), [conversationId]: mode };
  writeContextModes(stored);
  return stored;
}

// The pieces every settings panel is made of: the card, its messages, labelled fields and the
// two-press confirmation of removals and disconnections.
import { useCallback, useEffect, useRef, useState, type DependencyList, type ReactNode } from 'react';
import { ApiError } from '../../../shared/api';
import { handleSessionExpiry } from '../../../shared/errors';
import { useAuth } from '../../stores/context';
import { latestRequest } from '../../stores/latest-request';
import { Badge, Button, type BadgeTone } from '../../ui';

export function Panel({ title, badge, action, description, children }: {
  title: string;
  badge?: { text: string; tone?: BadgeTone } | null;
  action?: ReactNode;
  description?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section aria-label={title} className="rounded-xl border border-line bg-surface p-5 shadow-sm">
      <header className="mb-2 flex items-center justify-between gap-3">
        <h2 className="m-0 text-[11px] font-semibold uppercase tracking-wider text-ink-muted">{title}</h2>
        <div className="flex items-center gap-2">
          {badge && <Badge tone={badge.tone}>{badge.text}</Badge>}
          {action}
        </div>
      </header>
      {description !== undefined && <p className="mt-0 mb-4 text-[13px] leading-5 text-ink-secondary">{description}</p>}
      <div className="flex flex-col gap-3">{children}</div>
    </section>
  );
}

export function Alert({ children }: { children: ReactNode }) {
  return (
    <div role="alert" className="rounded-lg border border-danger-line bg-danger-soft px-3 py-2 text-[13px] text-danger">
      {children}
    </div>
  );
}

function Success({ children }: { children: ReactNode }) {
  return (
    <p role="status" className="m-0 text-[13px] text-success">
      {children}
    </p>
  );
}

/** The panel's failure and success lines, each only when set. */
export function Messages({ error, success }: { error?: string | null; success?: string | null }) {
  return (
    <>
      {error ? <Alert>{error}</Alert> : null}
      {success ? <Success>{success}</Success> : null}
    </>
  );
}

export function Field({ label, wide = false, children }: { label: string; wide?: boolean; children: ReactNode }) {
  return (
    <label className={`flex flex-col gap-1 text-xs font-medium text-ink-secondary ${wide ? 'sm:col-span-2' : ''}`}>
      <span>{label}</span>
      {children}
    </label>
  );
}

export const INPUT = 'h-9 rounded-lg border border-line-strong bg-surface px-3 text-[13px] text-ink outline-none focus:border-primary-400';
export const MONO = 'font-mono';

/** A first press that asks for a second one beside "Cancelar"; the caller owns the open flag. */
export function ConfirmAction({ label, confirmLabel, busyLabel, open, busy, disabled = false, onOpen, onCancel, onConfirm }: {
  label: string;
  confirmLabel: string;
  busyLabel: string;
  open: boolean;
  busy: boolean;
  disabled?: boolean;
  onOpen(): void;
  onCancel(): void;
  onConfirm(): void;
}) {
  if (!open) {
    return (
      <Button size="sm" onClick={onOpen} disabled={disabled}>
        {label}
      </Button>
    );
  }
  return (
    <span className="inline-flex gap-2">
      <Button size="sm" variant="primary" onClick={onConfirm} disabled={busy}>
        {busy ? busyLabel : confirmLabel}
      </Button>
      <Button size="sm" variant="ghost" onClick={onCancel} disabled={busy}>
        Cancelar
      </Button>
    </span>
  );
}

/** An error's own message when it has one, else the fallback. */
export const errorMessage = (failure: unknown, fallback: string): string =>
  failure instanceof Error && failure.message.trim() !== '' ? failure.message : fallback;

/**
 * The panels' failure rule: an expired sign-in ends the session and shows nothing (null);
 * a service error gets the panel's translation; anything else the fallback.
 */
export function useFailureText(): (failure: unknown, fallback: string, translate?: (error: ApiError) => string) => string | null {
  const expire = useAuth((state) => state.expire);
  return (failure, fallback, translate) => {
    if (handleSessionExpiry(failure, expire)) return null;
    if (failure instanceof ApiError) return translate ? translate(failure) : failure.message.trim() || fallback;
    return fallback;
  };
}

/**
 * How a panel's failed read meets an expired sign-in: most panels end the session and show
 * nothing; the profile and office editors show it like any other failed read.
 */
export type ExpiredSignIn = 'ends-session' | 'shown-as-failure';

/**
 * A panel's reading of what it shows: on mount, when `deps` change and on each `load()`; only the
 * newest read lands. `take` gets its answer; `loadError` is the last read's failure text, null
 * once one succeeds (and null when an expired sign-in ended the session).
 */
export function usePanelLoad<T>(
  read: () => Promise<T>,
  take: (answer: T) => void,
  loadFailed: string,
  deps: DependencyList,
  { expiredSignIn = 'ends-session' }: { expiredSignIn?: ExpiredSignIn } = {},
) {
  const failureText = useFailureText();
  const [loadError, setLoadError] = useState<string | null>(null);
  const reads = useRef(latestRequest()).current;

  const load = useCallback(async () => {
    const isNewest = reads.begin();
    try {
      const answer = await read();
      if (!isNewest()) return;
      setLoadError(null);
      take(answer);
    } catch (failure) {
      if (!isNewest()) return;
      setLoadError(expiredSignIn === 'shown-as-failure' ? loadFailed : failureText(failure, loadFailed, () => loadFailed));
    }
  }, deps);

  useEffect(() => {
    void load();
  }, [load]);

  return { load, loadError };
}

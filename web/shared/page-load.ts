// Work that must not hold back a page's load event (large modules fetched on demand)
// waits for it here: a fetch started before the event delays it.

/** Resolves in a task of its own once the page's load event has been dispatched. */
export function afterPageLoad(target: Window = window): Promise<void> {
  return new Promise((resolve) => {
    const later = (): void => void setTimeout(resolve, 0);
    if (target.document.readyState === 'complete') later();
    else target.addEventListener('load', later, { once: true });
  });
}

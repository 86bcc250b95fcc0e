// Finding the page's elements and writing its status lines.

export function required<T extends HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (element === null) throw new Error(`missing element #${id}`);
  return element as T;
}

/** A status line; an error is drawn in the danger colour, anything else clears it. */
export function setStatus(element: HTMLElement, text: string, danger = false): void {
  element.textContent = text;
  element.classList.toggle('danger', danger);
}

export function setText(id: string, value: string | null | undefined): void {
  required(id).textContent = value ?? '—';
}

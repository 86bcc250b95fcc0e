/** Writes the one status line every small page carries under its heading. */
export function showPageLine(text: string): void {
  const line = document.getElementById('page-line');
  if (line) line.textContent = text;
}

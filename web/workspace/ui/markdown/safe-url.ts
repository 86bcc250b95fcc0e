// Which link and image addresses of rendered text may stay: only the web and e-mail schemes
// leave the page (through the system browser); in-text fragments stay for footnotes; every
// other address, relative ones included, is emptied so it cannot navigate the page.

const SCHEME = /^([a-z][a-z0-9+.-]*):/i;
const KEPT_SCHEMES = new Set(['http', 'https', 'mailto']);

export function safeUrl(url: string): string {
  const value = url.trim();
  if (value.startsWith('#')) return value;
  const scheme = SCHEME.exec(value)?.[1]?.toLowerCase();
  return scheme !== undefined && KEPT_SCHEMES.has(scheme) ? value : '';
}

/** A kept address that points into the same text (a footnote), not out of the page. */
export function isFragment(url: string): boolean {
  return url.startsWith('#');
}

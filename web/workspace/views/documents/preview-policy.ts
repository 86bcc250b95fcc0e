// What the inspector's preview may load, and with which freedoms.

/**
 * The freedoms of the PDF frame, kept in this one place. The engine's built-in PDF viewer needs
 * scripts; the signed address is another origin than the page, so its own origin gives it no
 * reach into the page.
 */
export const PDF_FRAME_SANDBOX = 'allow-scripts allow-same-origin';

const LOOPBACK_HOSTS = new Set(['127.0.0.1', 'localhost', '[::1]']);

/**
 * The signed address a preview may load. The page's content policy lets only https and the
 * loopback http server through, so anything else is treated as no address at all.
 */
export function previewAddress(url: string | null): string | null {
  if (url === null) return null;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  if (parsed.protocol === 'https:') return url;
  if (parsed.protocol === 'http:' && LOOPBACK_HOSTS.has(parsed.hostname)) return url;
  return null;
}

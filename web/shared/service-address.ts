// The rule every service address passes before the pages send a sign-in proof to it.

/** Removes every trailing "/" (a loop rather than a regular expression: no backtracking on long runs). */
export function stripTrailingSlashes(text: string): string {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 0x2f) end -= 1;
  return text.slice(0, end);
}

/** localhost, [::1] or an address in 127.0.0.0/8: traffic that never leaves this machine. */
export function isLoopbackHost(hostname: string): boolean {
  if (hostname === 'localhost' || hostname === '[::1]') return true;
  return /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(hostname);
}

/**
 * Parses a service address: trimmed, trailing "/" removed, absolute http(s) URL,
 * serialised again without trailing "/", with no user info, query or fragment.
 * Clear-text http is accepted only for a loopback host, so tokens never cross a
 * network unencrypted. Anything else → null.
 */
export function parseServiceAddress(text: string): string | null {
  const cleaned = stripTrailingSlashes(text.trim());
  if (cleaned === '') return null;
  let url: URL;
  try {
    url = new URL(cleaned);
  } catch {
    return null;
  }
  // User info, a query or a fragment cannot prefix request paths (and fetch refuses user info).
  if (url.username !== '' || url.password !== '' || url.search !== '' || url.hash !== '') return null;
  if (url.protocol === 'https:' || (url.protocol === 'http:' && isLoopbackHost(url.hostname))) {
    return stripTrailingSlashes(url.href);
  }
  return null;
}

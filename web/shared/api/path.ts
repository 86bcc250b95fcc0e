// Request paths and queries. Every path parameter is percent-encoded, including the
// ones the service would accept raw, so an id can never add a path segment or a query.

export function seg(value: string | number): string {
  return encodeURIComponent(String(value));
}

/** Joins literal parts with encoded parameters: path`/cases/${id}/archive`. */
export function path(literals: TemplateStringsArray, ...parameters: Array<string | number>): string {
  let out = literals[0] ?? '';
  parameters.forEach((parameter, index) => {
    out += seg(parameter) + (literals[index + 1] ?? '');
  });
  return out;
}

/** Appends the form-encoded query of the pairs whose value is not undefined; no "?" when none remain. */
export function withQuery(base: string, pairs: Array<[string, string | number | boolean | undefined]>): string {
  const query = new URLSearchParams();
  for (const [key, value] of pairs) if (value !== undefined) query.append(key, String(value));
  const text = query.toString();
  return text === '' ? base : `${base}?${text}`;
}

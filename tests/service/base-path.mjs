// "/api/" and "api" both mean "/api"; "" and "/" mean none.
/** @param {string} [text] */
export function normalizeBasePath(text = '') {
  const trimmed = text.replace(/^\/+|\/+$/g, '');
  return trimmed === '' ? '' : `/${trimmed}`;
}

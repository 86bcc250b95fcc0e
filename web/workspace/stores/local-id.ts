// Ids of records made in this page before the service names them: "msg-k3j9x0a".
export function localId(prefix: 'msg' | 'att' | 'up'): string {
  let suffix = '';
  while (suffix.length < 7) suffix += Math.floor(Math.random() * 36).toString(36);
  return `${prefix}-${suffix}`;
}

// File sizes in powers of 1024, as the document list and library show them.

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

export function formatByteSize(bytes: number): string {
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(1)} GB`;
  if (bytes >= MIB) return `${(bytes / MIB).toFixed(1)} MB`;
  if (bytes >= KIB) return `${Math.round(bytes / KIB)} KB`;
  return `${bytes} B`;
}

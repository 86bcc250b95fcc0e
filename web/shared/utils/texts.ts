// Small display texts shared by the views.

export function formatOab(oab: { number: string; state: string }): string {
  return `${oab.number}/${oab.state}`;
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

export function formatIsoDate(date: string | null): string {
  if (date === null) return '—';
  const match = ISO_DATE.exec(date);
  return match ? `${match[3]}/${match[2]}/${match[1]}` : date;
}

export function daysRemainingText(days: number | null): string | null {
  if (days === null) return null;
  if (days < 0) return `venceu há ${Math.abs(days)} dia(s)`;
  if (days === 0) return 'vence hoje';
  return `faltam ${days} dia(s)`;
}

export function poleText(pole: string): string {
  if (pole === 'ATIVO') return 'polo ativo';
  if (pole === 'PASSIVO') return 'polo passivo';
  return pole.toLowerCase();
}

export function nameInitials(name: string): string {
  return name
    .split(/\s+/)
    .filter((piece) => piece !== '')
    .slice(0, 2)
    .map((piece) => (Array.from(piece)[0] ?? '').toUpperCase())
    .join('');
}

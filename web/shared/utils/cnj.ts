// CNJ process numbers (NNNNNNN-DD.AAAA.J.TR.OOOO): 20 digits with ISO 7064 MOD 97-10 check digits.

export const CNJ_LENGTH = 20;

export function normalizeCnj(text: string): string | null {
  const digits = text.replace(/\D/g, '');
  return digits.length === CNJ_LENGTH ? digits : null;
}

/** The check digits that the other 18 digits call for. */
export function cnjCheckDigits(digits: string): number {
  const rest = BigInt(digits.slice(0, 7) + digits.slice(9, 20));
  return Number(98n - ((rest * 100n) % 97n));
}

export function isValidCnj(text: string): boolean {
  const digits = normalizeCnj(text);
  return digits !== null && cnjCheckDigits(digits) === Number(digits.slice(7, 9));
}

export function formatCnj(digits: string): string {
  return `${digits.slice(0, 7)}-${digits.slice(7, 9)}.${digits.slice(9, 13)}.${digits.slice(13, 14)}.${digits.slice(14, 16)}.${digits.slice(16, 20)}`;
}

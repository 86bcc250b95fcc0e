// The approval card's choices and how its fields are read.
import type { SessionRequestWindow } from '../../chat/records';

export const DURATION_CHOICES = [60000, 300000, 900000, 1800000, 3600000] as const;

export function durationLabel(ms: number): string {
  const minutes = ms / 60000;
  return `${minutes} ${minutes === 1 ? 'minuto' : 'minutos'}`;
}

/** The choice nearest to the proposed duration; a tie goes to the shorter. */
export function nearestDuration(proposedMs: number): number {
  let best: number = DURATION_CHOICES[0];
  for (const choice of DURATION_CHOICES) if (Math.abs(choice - proposedMs) < Math.abs(best - proposedMs)) best = choice;
  return best;
}

export function windowLabel(window: SessionRequestWindow): string {
  const app = (window.app ?? '').trim() || 'Janela';
  const title = (window.title ?? '').trim();
  return title === '' ? app : `${app} — ${title}`;
}

/** A whole number above 0 as written, else null (the field's range only steps the control). */
export function readCount(text: string): number | null {
  if (!/^\d+$/.test(text.trim())) return null;
  const value = Number(text.trim());
  return value > 0 ? value : null;
}

export function splitDomains(text: string): string[] {
  return text
    .split(/[,\n\r]/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

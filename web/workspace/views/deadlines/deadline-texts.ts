// The deadline view's rules: urgency groups, the days texts and the correction field's check.
import type { Deadline, DeadlineAnalysis } from '../../../shared/api';

const URGENT_LIMIT_DAYS = 7;

interface UrgencyGroup {
  title: string;
  hint: string;
  items: Deadline[];
}

const GROUPS = [
  { title: 'Urgentes', hint: 'vencem em até 7 dias ou já venceram', holds: (days: number | null) => days !== null && days <= URGENT_LIMIT_DAYS },
  { title: 'Não urgentes', hint: 'ainda têm folga depois disso', holds: (days: number | null) => days !== null && days > URGENT_LIMIT_DAYS },
  { title: 'Sem prazo declarado', hint: 'a movimentação menciona prazo sem número', holds: (days: number | null) => days === null },
] as const;

/** The three groups in order, each in the service's order; empty groups are left out. */
export function urgencyGroups(deadlines: readonly Deadline[]): UrgencyGroup[] {
  return GROUPS.map((group) => ({ title: group.title, hint: group.hint, items: deadlines.filter((item) => group.holds(item.daysRemaining)) })).filter(
    (group) => group.items.length > 0,
  );
}

export function daysLeftText(deadline: Pick<Deadline, 'daysRemaining' | 'dueDate'>): string {
  const days = deadline.daysRemaining;
  if (days === null || !deadline.dueDate) return '';
  if (days < 0) return `venceu há ${Math.abs(days)} dia(s)`;
  if (days === 0) return 'vence hoje';
  return `faltam ${days} dia(s)`;
}

export function lengthText(deadline: Pick<Deadline, 'days' | 'businessDays'>): string {
  if (deadline.days === null) return 'sem número';
  return `${deadline.days} ${deadline.businessDays ? 'dias úteis' : 'dias'}`;
}

const WHOLE = /^\d+$/;

/**
 * The correction field, checked on its raw text: blank discards the deadline, a whole number from
 * 1 to 3650 sets its days, anything else ("15 dias", "2.5", "0") is refused.
 */
export function correctionValue(text: string): { valid: boolean; days: number | null } {
  const trimmed = text.trim();
  if (trimmed === '') return { valid: true, days: null };
  if (!WHOLE.test(trimmed)) return { valid: false, days: null };
  const days = Number(trimmed);
  return days >= 1 && days <= 3650 ? { valid: true, days } : { valid: false, days: null };
}

function failedPart(analysis: DeadlineAnalysis): string {
  return analysis.failed > 0 ? `, ${analysis.failed} falharam` : '';
}

/** The line about the analysis: while it runs, or after a run the view followed; else null. */
export function analysisLine(analysis: DeadlineAnalysis | null): string | null {
  if (analysis === null) return null;
  if (analysis.running) {
    return `Analisando a base: ${analysis.analyzed}/${analysis.total} processos consultados${failedPart(analysis)} — ${analysis.detected} prazos encontrados até agora. Pode levar alguns minutos; pode fechar esta tela sem medo, a análise continua do lado do servidor.`;
  }
  if (analysis.finishedAt) {
    return `Análise concluída: ${analysis.analyzed}/${analysis.total} processos lidos${failedPart(analysis)}, ${analysis.detected} prazos novos.`;
  }
  return null;
}

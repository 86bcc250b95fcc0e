// The texts of the cases and clients views, built from the service's records.
import type { CaseDetail, CaseProcessSummary, OabImportResult, ProcessRecord } from '../../../shared/api';
import { daysRemainingText, formatCnj, formatIsoDate } from '../../../shared/utils';

type CourtFacts = Pick<ProcessRecord, 'court' | 'courtUnit' | 'state'>;

/** `court` or "—", then " — " and the unit, then " · " and the state, each when present. */
export function courtLine(process: CourtFacts): string {
  let line = process.court ?? '—';
  if (process.courtUnit) line += ` — ${process.courtUnit}`;
  if (process.state) line += ` · ${process.state}`;
  return line;
}

export function caseFactsLine(process: CaseProcessSummary, nextDaysRemaining: number | null | undefined): string {
  let line = `Última movimentação: ${formatIsoDate(process.lastMovementDate)}`;
  if (process.movementCount !== null) line += ` · ${process.movementCount} movimentações`;
  if (process.partiesCount > 0) line += ` · ${process.partiesCount} ${process.partiesCount === 1 ? 'parte' : 'partes'}`;
  if (process.movementsStored > 0) line += ` · ${process.movementsStored} guardadas`;
  const deadline = daysRemainingText(nextDaysRemaining ?? null);
  if (deadline !== null) line += ` · Prazo: ${deadline}`;
  return line;
}

export function oabImportText(result: OabImportResult): string {
  const created = result.imported === 1 ? 'novo caso' : 'novos casos';
  const known = result.updated === 1 ? 'já estava no Norvalesk' : 'já estavam no Norvalesk';
  return `Atualização concluída — ${result.imported} ${created}, ${result.updated} ${known}.`;
}

export function casesCountLabel(passing: number, total: number, filtered: boolean): string {
  const noun = total === 1 ? 'caso' : 'casos';
  if (filtered) return `${passing} de ${total} ${noun} no Norvalesk`;
  return `${total} ${noun} no Norvalesk`;
}

const PERSON_TYPES: Record<string, string> = { FISICA: 'Pessoa física', JURIDICA: 'Pessoa jurídica' };

/** "Polo ativo" / "Polo passivo"; any other pole as it stands. */
export function poleLabel(pole: string): string {
  if (pole === 'ATIVO') return 'Polo ativo';
  if (pole === 'PASSIVO') return 'Polo passivo';
  return pole;
}

type DetailParty = NonNullable<CaseDetail['process']>['parties'][number];

export function partyLine(party: DetailParty): string {
  let line = party.name;
  if (party.document) line += ` · ${party.document}`;
  if (party.personType !== null) line += ` · ${PERSON_TYPES[party.personType] ?? party.personType}`;
  const roles = party.roles.map((role) => {
    const label = role.label ?? role.type;
    return role.pole ? `${label} (${poleLabel(role.pole)})` : label;
  });
  line += ` · ${roles.length > 0 ? roles.join(', ') : 'Papel não informado pela fonte'}`;
  if (party.lawyers.length > 0) line += ` — representado por ${party.lawyers.join(', ')}`;
  return line;
}

export function storedMovementsNote(process: NonNullable<CaseDetail['process']>): string | null {
  if (process.movementCount === null || process.movementsStored >= process.movementCount) return null;
  return `Guardadas: ${process.movementsStored} de ${process.movementCount} que a fonte declara — a primeira consulta traz as mais recentes, não a história inteira.`;
}

export function movementLine(movement: { date: string; type: string | null; sourceName: string | null }): string {
  let line = formatIsoDate(movement.date);
  if (movement.type) line += ` · ${movement.type}`;
  if (movement.sourceName) line += ` · ${movement.sourceName}`;
  return line;
}

/** How a case is named where the title may be missing: its title, else "Processo" and the number. */
export function caseName(title: string | null, cnj: string): string {
  return title ?? `Processo ${formatCnj(cnj)}`;
}

export function partiesSummary(parties: number, casesRead: number): string {
  const partyNoun = parties === 1 ? 'parte' : 'partes';
  const caseNoun = casesRead === 1 ? 'processo importado' : 'processos importados';
  return `${parties} ${partyNoun} em ${casesRead} ${caseNoun} — os nomes são os títulos que o tribunal sumarizou.`;
}

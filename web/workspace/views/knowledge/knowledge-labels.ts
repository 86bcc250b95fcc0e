// Texts of the knowledge view drawn from a finding's fields.
import type { Evidence, Finding } from '../../../shared/api';

const VERIFICATION: Record<string, string> = {
  unverified: 'não verificado',
  source_derived: 'derivado da fonte',
  inference: 'inferência',
  hypothesis: 'hipótese',
  contradictory: 'contraditório',
  outdated: 'desatualizado',
  verified: 'verificado',
};

export function verificationLabel(status: string): string {
  return VERIFICATION[status] ?? status;
}

export function confidenceText(confidence: number | null): string {
  return confidence === null ? 'sem confiança declarada' : `confiança ${Math.round(confidence * 100)}%`;
}

export function findingLine(finding: Finding): string {
  return `${verificationLabel(finding.verificationStatus)} · ${confidenceText(finding.confidence)} · ontologia ${finding.ontologyVersion}`;
}

export function libraryLine(finding: Finding): string {
  const state = finding.status === 'published' ? 'publicado' : 'aprovado, aguardando publicação';
  return `${state} · ${verificationLabel(finding.verificationStatus)}`;
}

/** The source, page and section of one piece of evidence; the passage is shown beside it. */
export function evidenceSource(evidence: Partial<Evidence>): string {
  let text = evidence.documentId ?? evidence.sourceId ?? '';
  if (evidence.pageFrom !== undefined && evidence.pageFrom !== null) text += ` · p. ${evidence.pageFrom}`;
  if (evidence.sectionPath) text += ` · ${evidence.sectionPath}`;
  return text;
}

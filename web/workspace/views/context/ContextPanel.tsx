// The right-hand column beside home and conversations: whose office this is and the last
// process looked up. It only reads; the process appears as soon as the Processes view stores it.
import { Building2, Globe, Info } from 'lucide-react';
import type { OfficeProfile, ProcessRecord } from '../../../shared/api';
import { formatCnj, formatIsoDate, normalizeCnj, SectionLabel } from '../../../shared/utils';
import { useAuth, useOfficeProfile } from '../../stores/context';

const DASH = '—';

function filled(text: string | null | undefined): string | null {
  return text === null || text === undefined || text.trim() === '' ? null : text;
}

function OfficeCard({ name, profile }: { name: string; profile: OfficeProfile | null }) {
  const website = filled(profile?.website);
  const social = filled(profile?.instagram) ?? filled(profile?.linkedin);
  return (
    <div className="rounded-xl border border-line glass-panel p-3 shadow-card">
      <div className="flex items-center gap-2">
        <span className="flex size-7 shrink-0 items-center justify-center rounded-lg bg-primary-50 text-primary-600">
          <Building2 aria-hidden="true" size={15} />
        </span>
        <span className="truncate text-[13px] font-semibold text-ink">{name}</span>
      </div>
      {(website !== null || social !== null) && (
        <ul className="m-0 mt-2 flex list-none flex-col gap-1 p-0 text-xs text-ink-muted">
          {website !== null && (
            <li className="flex min-w-0 items-center gap-1.5">
              <Globe aria-hidden="true" size={12} className="shrink-0" />
              <span className="truncate">{website}</span>
            </li>
          )}
          {social !== null && (
            <li className="flex min-w-0 items-center gap-1.5">
              <Building2 aria-hidden="true" size={12} className="shrink-0" />
              <span className="truncate">{social}</span>
            </li>
          )}
        </ul>
      )}
    </div>
  );
}

function ProcessCard({ process }: { process: ProcessRecord }) {
  const digits = normalizeCnj(process.cnj);
  const court = process.court ?? DASH;
  const unit = filled(process.courtUnit);
  return (
    <div className="flex flex-col gap-1 rounded-xl border border-line glass-panel p-3 text-xs text-ink-secondary shadow-card">
      <span className="font-mono text-[12px] font-medium text-ink">{digits === null ? process.cnj : formatCnj(digits)}</span>
      <span>{unit === null ? court : `${court} — ${unit}`}</span>
      <span>Polo ativo: {process.activePoleTitle ?? DASH}</span>
      <span>Polo passivo: {process.passivePoleTitle ?? DASH}</span>
      <span className="text-ink-muted">
        Última movimentação: {formatIsoDate(process.lastMovementDate)} · {process.parties.length} partes
      </span>
    </div>
  );
}

export function ContextPanel() {
  const organizationName = useAuth((state) => state.organization?.name ?? null);
  const notice = useAuth((state) => state.organizationNotice);
  const process = useAuth((state) => state.lastConsultedProcess);
  const profile = useOfficeProfile();
  return (
    <aside
      aria-label="Contexto da sessão"
      className="flex w-[304px] shrink-0 flex-col gap-3 overflow-y-auto border-l border-line bg-surface-sunken p-4 assistant-button-room"
    >
      <SectionLabel className="text-ink-muted!">Contexto da sessão</SectionLabel>
      <OfficeCard name={organizationName ?? 'Norvalesk'} profile={profile} />
      {notice !== null && <p className="m-0 text-xs leading-5 text-ink-muted">{notice}</p>}
      <SectionLabel className="mt-2 text-ink-muted!">Último processo consultado</SectionLabel>
      {process === null ? (
        <p className="m-0 text-xs leading-5 text-ink-muted">
          Nenhum processo consultado ainda — consulte por número CNJ em Processos.
        </p>
      ) : (
        <ProcessCard process={process} />
      )}
      <p className="mt-auto mb-0 flex items-start gap-2 rounded-lg border border-info-line bg-info-soft p-3 text-xs leading-5 text-info">
        <Info aria-hidden="true" size={14} className="mt-0.5 shrink-0" />
        <span>A orientação contextual (prazos, documentos, assinaturas) chega com o agente jurídico nos próximos marcos do piloto.</span>
      </p>
    </aside>
  );
}

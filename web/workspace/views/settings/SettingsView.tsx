// The settings screen: one column of independent panels, each loading, saving and failing on
// its own while the view is open.
import { PageFrame } from '../../ui';
import { AgentPanel } from './AgentPanel';
import { CertificatesPanel } from './CertificatesPanel';
import { ConnectionPanel } from './ConnectionPanel';
import { DiagnosticsPanel } from './DiagnosticsPanel';
import { JobsPanel } from './JobsPanel';
import { OfficeCalendarPanel } from './OfficeCalendarPanel';
import { OfficeEmailPanel } from './OfficeEmailPanel';
import { OfficePanel } from './OfficePanel';
import { PersonalAccountsPanel } from './PersonalAccountsPanel';
import { ProfilePanel } from './ProfilePanel';

export function SettingsView() {
  return (
    <PageFrame title="Configurações" subtitle="Conexão do app, agente jurídico e diagnóstico dos serviços">
      <div className="mx-auto flex w-full max-w-[680px] flex-col gap-4 px-6 py-6">
        <ConnectionPanel />
        <AgentPanel />
        <ProfilePanel />
        <OfficePanel />
        <CertificatesPanel />
        <PersonalAccountsPanel />
        <OfficeEmailPanel />
        <OfficeCalendarPanel />
        <JobsPanel />
        <DiagnosticsPanel />
      </div>
    </PageFrame>
  );
}

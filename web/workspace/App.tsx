import { ProfileWizard } from './ProfileWizard';
import { useProfile } from './profile-context';

export function App() {
  const wizardOpen = useProfile((state) => state.wizardOpen);
  if (wizardOpen) return <ProfileWizard />;
  return (
    <main className="flex h-full flex-col items-center justify-center gap-2 bg-canvas text-sidebar-ink">
      <h1 className="m-0 text-2xl font-semibold">Norvalesk</h1>
      <p className="m-0 text-sidebar-muted">O espaço de trabalho ainda está sendo construído.</p>
    </main>
  );
}

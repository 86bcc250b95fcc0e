// The root: which screen the page shows, and the start-up work tied to the sign-in.
import { useEffect } from 'react';
import { isDesktopHost } from '../shared/host';
import { scheduleOnboardingSync, type OnboardingSyncApi } from '../shared/onboarding-sync';
import { invoke } from '../shared/shell';
import { RestoringScreen } from './frame/RestoringScreen';
import { chooseScreen } from './frame/screen-choice';
import { SignInAgainCard } from './frame/SignInAgainCard';
import { WorkspaceLayout } from './frame/WorkspaceLayout';
import { ProfileWizard } from './ProfileWizard';
import { useProfile } from './profile-context';
import { useAuth, usePageStores } from './stores/context';

export function AppRoot({ api }: { api: OnboardingSyncApi }) {
  const stores = usePageStores();
  const authStatus = useAuth((state) => state.status);
  const profileStatus = useProfile((state) => state.status);
  const wizardOpen = useProfile((state) => state.wizardOpen);

  useEffect(() => {
    void stores.auth.getState().initialize();
  }, [stores]);

  // The chat follows the sign-in: connected while ready, closed on any other status.
  useEffect(() => {
    const workspace = stores.workspace.getState();
    if (authStatus === 'ready') {
      void workspace.connectChat();
      void workspace.loadThreads();
      void stores.profile.getState().load();
    } else {
      workspace.disconnectChat();
    }
    return () => workspace.disconnectChat();
  }, [authStatus, stores]);

  // Each settled profile load while signed in runs the onboarding synchronisation, then asks
  // the shell to prepare the speech model.
  useEffect(
    () =>
      scheduleOnboardingSync({
        profiles: stores.profile,
        api,
        accountId: () => {
          const auth = stores.auth.getState();
          return auth.status === 'ready' ? (auth.session?.subject ?? '') : '';
        },
        reloadOrganization: () => stores.auth.getState().reloadOrganization(),
        provision: isDesktopHost ? () => invoke('meetings_model_provision') : undefined,
      }),
    [api, stores],
  );

  switch (chooseScreen(authStatus, profileStatus, wizardOpen)) {
    case 'restoring':
      return <RestoringScreen />;
    case 'sign-in-again':
      return <SignInAgainCard expired={authStatus === 'expired'} />;
    case 'wizard':
      return <ProfileWizard />;
    case 'workspace':
      return <WorkspaceLayout />;
  }
}

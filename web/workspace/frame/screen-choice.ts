// Which screen the page root shows, from the sign-in status and the profile: the first rule that holds.
// The sign-in card's expired form is for the status "expired" alone.
import type { AuthStatus } from '../../shared/auth-store';
import type { ProfileStatus } from '../../shared/profile-store';

export type Screen = 'restoring' | 'sign-in-again' | 'wizard' | 'workspace';

export function chooseScreen(authStatus: AuthStatus, profileStatus: ProfileStatus, wizardOpen: boolean): Screen {
  if (authStatus === 'loading') return 'restoring';
  if (authStatus !== 'ready') return 'sign-in-again';
  if (profileStatus === 'idle' || profileStatus === 'loading') return 'restoring';
  if (wizardOpen) return 'wizard';
  return 'workspace';
}

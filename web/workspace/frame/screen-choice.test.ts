import { describe, expect, it } from 'vitest';
import type { AuthStatus } from '../../shared/auth-store';
import type { ProfileStatus } from '../../shared/profile-store';
import { chooseScreen, type Screen } from './screen-choice';

describe('chooseScreen', () => {
  it.each<[AuthStatus, ProfileStatus, boolean, Screen]>([
    ['loading', 'ready', true, 'restoring'],
    ['signed-out', 'ready', true, 'sign-in-again'],
    ['expired', 'loading', true, 'sign-in-again'],
    ['ready', 'idle', true, 'restoring'],
    ['ready', 'loading', false, 'restoring'],
    ['ready', 'ready', true, 'wizard'],
    ['ready', 'error', true, 'wizard'],
    ['ready', 'ready', false, 'workspace'],
    ['ready', 'error', false, 'workspace'],
  ])('auth %s, profile %s, wizard %s', (authStatus, profileStatus, wizardOpen, screen) => {
    expect(chooseScreen(authStatus, profileStatus, wizardOpen)).toBe(screen);
  });
});

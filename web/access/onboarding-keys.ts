// Per-account onboarding keys, shared by the access page and the first-run wizard.
export const ONBOARDING_COMPLETED_PREFIX = 'norvalesk.onboarding.completed.';
export const ONBOARDING_ANSWERS_PREFIX = 'norvalesk.onboarding.answers.';

/** True only when this machine recorded that the account finished the wizard; unreadable storage counts as not. */
export function hasCompletedOnboarding(accountId: string): boolean {
  try {
    return globalThis.localStorage.getItem(ONBOARDING_COMPLETED_PREFIX + accountId) === '1';
  } catch {
    return false;
  }
}

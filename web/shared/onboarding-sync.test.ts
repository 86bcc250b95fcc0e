import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Profile } from './api';
import { buildProfileWrite, scheduleOnboardingSync, syncOnboarding, type OnboardingSyncApi } from './onboarding-sync';
import { createProfileStore } from './profile-store';

const ID = 'acct-1';
const PROFILE: Profile = {
  fullName: 'Ana',
  professionalName: null,
  contactEmail: null,
  avatarUrl: null,
  oabNumber: '123',
  oabState: 'SP',
  completedAt: '2026-01-01',
  dismissedAt: null,
};

function fakeApi(overrides: Partial<OnboardingSyncApi> = {}) {
  return {
    writeProfile: vi.fn(async () => PROFILE),
    importCasesFromOab: vi.fn(async () => ({})),
    updateCurrentOrganization: vi.fn(async () => ({})),
    ...overrides,
  };
}

function storeAnswers(answers: object, completed = true): void {
  localStorage.setItem(`norvalesk.onboarding.answers.${ID}`, JSON.stringify(answers));
  if (completed) localStorage.setItem(`norvalesk.onboarding.completed.${ID}`, '1');
}

const flag = (name: string) => localStorage.getItem(`norvalesk.onboarding.${name}.${ID}`);

afterEach(() => localStorage.clear());

describe('buildProfileWrite', () => {
  it.each([
    ['duplicate and unknown areas', { areas: ['Civil', 'Civil', 'civil', 'Penal', 'Astrologia'] }, { completed: true, practice_areas: ['civil', 'penal'] }],
    ['no areas', { areas: [] }, { completed: true }],
    ['solo drops the role', { workspace: 'solo', organizationRole: 'Sócio(a)' }, { completed: true, work_mode: 'sozinho' }],
    ['firm keeps the role', { workspace: 'firma', organizationRole: 'Gestor(a)' }, { completed: true, work_mode: 'escritorio', job_title: 'outro' }],
    ['OAB without state', { oab: { number: '123', uf: '' } }, { completed: true }],
    ['courts filtered', { courts: ['TJSP', 'XX', 'TJSP', 'STF'] }, { completed: true, courts: ['TJSP', 'STF'] }],
    [
      'names trimmed, empty left out',
      { fullName: ' Ana ', email: ' a@b.c ', professionalName: '  ', oab: { number: ' 1 ', uf: 'RJ' } },
      { completed: true, full_name: 'Ana', contact_email: 'a@b.c', oab_number: '1', oab_state: 'RJ' },
    ],
    [
      'preferences and goals',
      { goals: ['analisar', 'redigir_documentos', 'nada'], responseDetail: 'equilibradas', responseStyle: 'technical' },
      { completed: true, objectives: ['analisar_processos', 'redigir_documentos'], response_length: 'balanced', response_style: 'technical' },
    ],
    // Stored values that already are profile values, though no wizard answer translates to them.
    [
      'profile values outside the wizard table pass unchanged',
      {
        goals: ['preparar_pecas', 'consultar_legislacao', 'resumir_processos', 'analisar_documentos', 'preparar_reunioes', 'outro'],
        workspace: 'departamento_juridico',
        organizationRole: 'advogado_interno',
      },
      {
        completed: true,
        work_mode: 'departamento_juridico',
        job_title: 'advogado_interno',
        objectives: ['preparar_pecas', 'consultar_legislacao', 'resumir_processos', 'analisar_documentos', 'preparar_reunioes', 'outro'],
      },
    ],
    ['a stored procurador title', { workspace: 'escritorio', organizationRole: ' procurador ' }, { completed: true, work_mode: 'escritorio', job_title: 'procurador' }],
  ])('%s', (_name, answers, expected) => {
    expect(buildProfileWrite(answers)).toEqual(expected);
  });

  it('keeps the documented key order', () => {
    const keys = Object.keys(
      buildProfileWrite({
        fullName: 'A', email: 'a@b', professionalName: 'P', oab: { number: '1', uf: 'SP' }, areas: ['Civil'],
        courts: ['STJ'], workspace: 'firma', organizationRole: 'Advogado', goals: ['revisar'], responseDetail: 'concisas', responseStyle: 'pratico',
      }),
    );
    expect(keys).toEqual([
      'completed', 'practice_areas', 'courts', 'work_mode', 'job_title', 'objectives', 'response_length',
      'response_style', 'full_name', 'contact_email', 'professional_name', 'oab_number', 'oab_state',
    ]);
  });
});

describe('syncOnboarding', () => {
  it('runs the three steps once, then nothing', async () => {
    storeAnswers({ fullName: 'Ana', organizationName: ' Silva Adv ' });
    const api = fakeApi();
    expect(await syncOnboarding(api, ID, null)).toEqual({ profileWritten: true, imported: true, organizationRenamed: true });
    expect(api.updateCurrentOrganization).toHaveBeenCalledWith('Silva Adv');
    expect(api.importCasesFromOab).toHaveBeenCalledWith();
    expect(await syncOnboarding(api, ID, PROFILE)).toEqual({ profileWritten: false, imported: false, organizationRenamed: false });
    expect(api.writeProfile).toHaveBeenCalledTimes(1);
  });

  it('imports from a service profile with OAB even when answers were synced before', async () => {
    storeAnswers({});
    localStorage.setItem(`norvalesk.onboarding.profile-synced.${ID}`, '1');
    const api = fakeApi();
    expect((await syncOnboarding(api, ID, PROFILE)).imported).toBe(true);
    expect(api.writeProfile).not.toHaveBeenCalled();
  });

  it.each([
    ['no completed flag', true, false],
    ['profile without OAB', false, true],
  ])('does not import with %s', async (_n, hasOab, completed) => {
    storeAnswers({}, completed);
    localStorage.setItem(`norvalesk.onboarding.profile-synced.${ID}`, '1');
    const api = fakeApi();
    await syncOnboarding(api, ID, hasOab ? PROFILE : { ...PROFILE, oabState: null });
    expect(api.importCasesFromOab).not.toHaveBeenCalled();
  });

  it('leaves the organisation flag unset for an empty name', async () => {
    storeAnswers({ organizationName: '  ' });
    const api = fakeApi();
    expect((await syncOnboarding(api, ID, null)).organizationRenamed).toBe(false);
    expect(api.updateCurrentOrganization).not.toHaveBeenCalled();
    expect(flag('organization-synced')).toBeNull();
  });

  it.each([
    ['write', { writeProfile: vi.fn(async () => Promise.reject(new Error('x'))) }, [null, null, null]],
    ['import', { importCasesFromOab: vi.fn(async () => Promise.reject(new Error('x'))) }, ['1', null, null]],
  ])('a failing %s stops the run and keeps earlier flags', async (_n, overrides, flags) => {
    storeAnswers({ organizationName: 'Firma' });
    const api = fakeApi(overrides as Partial<OnboardingSyncApi>);
    await expect(syncOnboarding(api, ID, null)).rejects.toThrow('x');
    expect([flag('profile-synced'), flag('cases-imported'), flag('organization-synced')]).toEqual(flags);
    expect(api.updateCurrentOrganization).not.toHaveBeenCalled();
  });

  it.each([['not JSON', '{'], ['JSON null', 'null']])('treats stored answers that are %s as none', async (_n, raw) => {
    localStorage.setItem(`norvalesk.onboarding.answers.${ID}`, raw);
    const api = fakeApi();
    expect(await syncOnboarding(api, ID, null)).toEqual({ profileWritten: false, imported: false, organizationRenamed: false });
  });

  it('survives a write answer that is not an object', async () => {
    storeAnswers({ fullName: 'Ana' });
    const api = fakeApi({ writeProfile: vi.fn(async () => null as unknown as Profile) });
    expect((await syncOnboarding(api, ID, PROFILE)).imported).toBe(false);
  });
});

describe('scheduleOnboardingSync', () => {
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  function setUp(api: ReturnType<typeof fakeApi>) {
    const readProfile = vi.fn(async () => PROFILE);
    const profiles = createProfileStore({ api: { readProfile, writeProfile: api.writeProfile }, expire: vi.fn(), log: vi.fn() });
    const reloadOrganization = vi.fn();
    const provision = vi.fn(async () => undefined);
    const stop = scheduleOnboardingSync({ profiles, api, accountId: () => ID, reloadOrganization, provision, log: vi.fn() });
    return { profiles, readProfile, reloadOrganization, provision, stop };
  }

  it('runs once per load and reloads without syncing again, even when storage refuses the flags', async () => {
    storeAnswers({ fullName: 'Ana', organizationName: 'Firma' });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    const api = fakeApi();
    const { profiles, readProfile, reloadOrganization, provision } = setUp(api);
    await profiles.getState().load();
    for (let i = 0; i < 5; i += 1) await flush();
    expect(api.writeProfile).toHaveBeenCalledTimes(1);
    expect(readProfile).toHaveBeenCalledTimes(2);
    expect(reloadOrganization).toHaveBeenCalledTimes(1);
    expect(provision).toHaveBeenCalledTimes(1);
  });

  it('never runs two at once', async () => {
    storeAnswers({ fullName: 'Ana' });
    let release!: () => void;
    const api = fakeApi({ writeProfile: vi.fn(() => new Promise<Profile>((resolve) => (release = () => resolve(PROFILE)))) });
    const { profiles } = setUp(api);
    await profiles.getState().load();
    await profiles.getState().load();
    expect(api.writeProfile).toHaveBeenCalledTimes(1);
    release();
  });

  it('skips the provisioning after a failed run', async () => {
    storeAnswers({ fullName: 'Ana' });
    const api = fakeApi({ writeProfile: vi.fn(async () => Promise.reject(new Error('down'))) });
    const { profiles, provision } = setUp(api);
    await profiles.getState().load();
    await flush();
    expect(provision).not.toHaveBeenCalled();
  });
});

// Carries the first-run wizard's stored answers to the service, once per account and machine.
import type { Profile, ProfileWrite } from './api';
import { ONBOARDING_ANSWERS_PREFIX, ONBOARDING_COMPLETED_PREFIX } from '../access/onboarding-keys';
import {
  COURTS,
  JOB_TITLES,
  OBJECTIVES,
  PRACTICE_AREAS,
  RESPONSE_LENGTHS,
  RESPONSE_STYLES,
  WORK_MODES as WORK_MODE_VALUES,
} from './utils/constants';

export const PROFILE_SYNCED_PREFIX = 'norvalesk.onboarding.profile-synced.';
export const CASES_IMPORTED_PREFIX = 'norvalesk.onboarding.cases-imported.';
export const ORGANIZATION_SYNCED_PREFIX = 'norvalesk.onboarding.organization-synced.';

/** The wizard's record as read back from storage; every field may be missing or of the wrong type. */
export interface StoredAnswers {
  fullName?: unknown;
  email?: unknown;
  professionalName?: unknown;
  oab?: unknown;
  areas?: unknown;
  courts?: unknown;
  workspace?: unknown;
  organizationName?: unknown;
  organizationRole?: unknown;
  goals?: unknown;
  responseDetail?: unknown;
  responseStyle?: unknown;
}

export interface OnboardingSyncResult {
  profileWritten: boolean;
  imported: boolean;
  organizationRenamed: boolean;
}

/** The three service operations the synchronisation uses (an `ApiClient` has them all). */
export interface OnboardingSyncApi {
  writeProfile(update: ProfileWrite): Promise<Profile>;
  importCasesFromOab(): Promise<unknown>;
  updateCurrentOrganization(name: string): Promise<unknown>;
}

// Wizard value → profile value. A stored value that already is a profile value passes unchanged,
// so each table goes with the service's whole vocabulary for its field, not only its own targets.
interface Translation {
  table: Record<string, string>;
  values: readonly string[];
}

const AREAS: Translation = {
  table: {
    Civil: 'civil',
    Empresarial: 'empresarial',
    Contratos: 'contratos',
    Trabalhista: 'trabalhista',
    Tributário: 'tributario',
    'Família e Sucessões': 'familia_e_sucessoes',
    Imobiliário: 'imobiliario',
    Consumidor: 'consumidor',
    Societário: 'societario',
    Penal: 'penal',
  },
  values: PRACTICE_AREAS,
};
const GOALS: Translation = {
  table: {
    analisar: 'analisar_processos',
    jurisprudencia: 'pesquisar_jurisprudencia',
    redigir: 'redigir_documentos',
    revisar: 'revisar_documentos',
    audiencias: 'preparar_audiencias',
    organizar: 'organizar_informacoes',
  },
  values: OBJECTIVES,
};
const WORK_MODES: Translation = {
  table: { solo: 'sozinho', firma: 'escritorio', departamento: 'departamento_juridico', outro: 'outro' },
  values: WORK_MODE_VALUES,
};
const ROLES: Translation = {
  table: {
    Advogado: 'advogado',
    'Sócio(a)': 'socio',
    'Associado(a)': 'associado',
    'Estagiário(a)': 'estagiario',
    'Gestor(a)': 'outro',
    'Analista jurídico': 'outro',
    Outro: 'outro',
  },
  values: JOB_TITLES,
};
const LENGTHS: Translation = { table: { concisas: 'concise', equilibradas: 'balanced', detalhadas: 'detailed' }, values: RESPONSE_LENGTHS };
const STYLES: Translation = { table: { pratico: 'practical', tecnico: 'technical', academico: 'academic' }, values: RESPONSE_STYLES };
const COURT_VALUES: readonly string[] = COURTS;

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function translate({ table, values }: Translation, value: unknown): string | null {
  const key = text(value);
  if (key === '') return null;
  if (Object.hasOwn(table, key)) return table[key]!;
  return values.includes(key) ? key : null;
}

function translateList(translation: Translation, values: unknown): string[] {
  if (!Array.isArray(values)) return [];
  const out: string[] = [];
  for (const value of values) {
    if (typeof value !== 'string') continue;
    const translated = translate(translation, value);
    if (translated !== null && !out.includes(translated)) out.push(translated);
  }
  return out;
}

/** The profile update built from the wizard's answers; keys in the service's documented order. */
export function buildProfileWrite(answers: StoredAnswers): ProfileWrite {
  const update: ProfileWrite = { completed: true };
  const areas = translateList(AREAS, answers.areas);
  if (areas.length > 0) update.practice_areas = areas;
  const courts = Array.isArray(answers.courts)
    ? [...new Set(answers.courts.filter((court): court is string => typeof court === 'string' && COURT_VALUES.includes(court)))]
    : [];
  if (courts.length > 0) update.courts = courts;
  const workMode = translate(WORK_MODES, answers.workspace);
  if (workMode !== null) update.work_mode = workMode;
  if (workMode === 'escritorio' || workMode === 'departamento_juridico') {
    const role = translate(ROLES, answers.organizationRole);
    if (role !== null) update.job_title = role;
  }
  const goals = translateList(GOALS, answers.goals);
  if (goals.length > 0) update.objectives = goals;
  const length = translate(LENGTHS, answers.responseDetail);
  if (length !== null) update.response_length = length;
  const style = translate(STYLES, answers.responseStyle);
  if (style !== null) update.response_style = style;
  const names: Array<[keyof ProfileWrite, unknown]> = [
    ['full_name', answers.fullName],
    ['contact_email', answers.email],
    ['professional_name', answers.professionalName],
  ];
  for (const [key, value] of names) {
    const trimmed = text(value);
    if (trimmed !== '') (update as Record<string, unknown>)[key] = trimmed;
  }
  const oab = typeof answers.oab === 'object' && answers.oab !== null ? (answers.oab as Record<string, unknown>) : {};
  const number = text(oab.number);
  const state = text(oab.uf);
  if (number !== '' && state !== '') {
    update.oab_number = number;
    update.oab_state = state;
  }
  return update;
}

function read(key: string): string | null {
  try {
    return globalThis.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function flagSet(key: string): boolean {
  return read(key) === '1';
}

function setFlag(key: string): void {
  try {
    globalThis.localStorage.setItem(key, '1');
  } catch {
    // A flag that cannot be kept only means the step is looked at again next time.
  }
}

/** The stored answers of the account, or null when missing or not a JSON object. */
export function readStoredAnswers(accountId: string): StoredAnswers | null {
  const raw = read(ONBOARDING_ANSWERS_PREFIX + accountId);
  if (raw === null) return null;
  try {
    const parsed: unknown = JSON.parse(raw);
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) ? (parsed as StoredAnswers) : null;
  } catch {
    return null;
  }
}

function hasOab(profile: Profile | null): boolean {
  return text(profile?.oabNumber) !== '' && text(profile?.oabState) !== '';
}

/**
 * Writes the answers to the profile, requests the import of cases and names the organisation,
 * each step once per account on this machine; throws the first failing service call.
 */
export async function syncOnboarding(
  api: OnboardingSyncApi,
  accountId: string,
  profile: Profile | null,
): Promise<OnboardingSyncResult> {
  const result: OnboardingSyncResult = { profileWritten: false, imported: false, organizationRenamed: false };
  const answers = readStoredAnswers(accountId);
  let current = profile;

  if (answers !== null && !flagSet(PROFILE_SYNCED_PREFIX + accountId)) {
    const written: unknown = await api.writeProfile(buildProfileWrite(answers));
    current = typeof written === 'object' && written !== null ? (written as Profile) : null;
    setFlag(PROFILE_SYNCED_PREFIX + accountId);
    result.profileWritten = true;
  }

  if (
    !flagSet(CASES_IMPORTED_PREFIX + accountId) &&
    read(ONBOARDING_COMPLETED_PREFIX + accountId) === '1' &&
    hasOab(current)
  ) {
    await api.importCasesFromOab();
    setFlag(CASES_IMPORTED_PREFIX + accountId);
    result.imported = true;
  }

  if (answers !== null && !flagSet(ORGANIZATION_SYNCED_PREFIX + accountId)) {
    const name = text(answers.organizationName);
    if (name !== '') {
      await api.updateCurrentOrganization(name);
      setFlag(ORGANIZATION_SYNCED_PREFIX + accountId);
      result.organizationRenamed = true;
    }
  }
  return result;
}

/** What the workspace gives the scheduler of the synchronisation. */
export interface OnboardingSyncSchedule {
  profiles: import('./profile-store').ProfileStore;
  api: OnboardingSyncApi;
  /** The session's account id while signed in and ready, else empty. */
  accountId(): string;
  reloadOrganization(): Promise<unknown> | void;
  /** Asks the desktop shell to prepare the meetings model; absent outside the shell. */
  provision?: () => Promise<unknown>;
  log?(message: string, error: unknown): void;
}

/**
 * Runs `syncOnboarding` each time a profile load settles ("ready" or "error"), never two at once.
 * The reload it asks for itself does not start another run, so a flag that storage refuses to
 * keep cannot loop. Returns the unsubscribe function.
 */
export function scheduleOnboardingSync(schedule: OnboardingSyncSchedule): () => void {
  const log = schedule.log ?? ((message, error) => console.warn(message, error));
  let running = false;
  let skipNextLoad = false;

  const run = async (): Promise<void> => {
    const accountId = schedule.accountId();
    if (accountId === '' || running) return;
    running = true;
    try {
      const result = await syncOnboarding(schedule.api, accountId, schedule.profiles.getState().profile);
      if (result.profileWritten) {
        skipNextLoad = true;
        void schedule.profiles.getState().load();
      }
      if (result.organizationRenamed) await schedule.reloadOrganization();
      if (schedule.provision) {
        schedule.provision().catch((error: unknown) => log('model provisioning could not start', error));
      }
    } catch (error) {
      log('onboarding sync failed', error);
    } finally {
      running = false;
    }
  };

  return schedule.profiles.subscribe((state, previous) => {
    if (previous.status !== 'loading' || (state.status !== 'ready' && state.status !== 'error')) return;
    if (skipNextLoad) {
      skipNextLoad = false;
      return;
    }
    void run();
  });
}

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, type Profile, type ProfileWrite } from '../shared/api';
import { createProfileStore, type ProfileStore } from '../shared/profile-store';
import { ProfileStoreContext, useProfile } from './profile-context';
import { ProfileWizard } from './ProfileWizard';

// The page shows the card exactly while the store says so (the rest of the root is not needed here).
function WizardGate() {
  return useProfile((state) => state.wizardOpen) ? <ProfileWizard /> : null;
}

const BLANK: Profile = {
  fullName: null, professionalName: null, contactEmail: null, avatarUrl: null,
  oabNumber: null, oabState: null, completedAt: null, dismissedAt: null,
};

// A real profile store over a scripted service; each write waits until the test answers it.
function setUp(profile: Profile | null = null) {
  const writes: ProfileWrite[] = [];
  const answers: Array<{ resolve(profile: Profile): void; reject(error: unknown): void }> = [];
  const store = createProfileStore({
    api: {
      readProfile: async () => profile,
      writeProfile: (update) => {
        writes.push(update);
        return new Promise((resolve, reject) => answers.push({ resolve, reject }));
      },
    },
    expire: vi.fn(),
    log: vi.fn(),
  });
  return { store, writes, answers };
}

async function mount(store: ProfileStore, view = <ProfileWizard />) {
  await act(() => store.getState().load());
  return render(<ProfileStoreContext.Provider value={store}>{view}</ProfileStoreContext.Provider>);
}

const nameField = () => screen.getByLabelText('Nome completo') as HTMLInputElement;
const continueButton = () => screen.getByRole('button', { name: /^(Continuar|Salvando…)$/ }) as HTMLButtonElement;
const leaveButton = () => screen.getByRole('button', { name: 'Sair do onboarding' }) as HTMLButtonElement;
const typeName = (value: string) => fireEvent.change(nameField(), { target: { value } });

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(cleanup);

describe('ProfileWizard', () => {
  it('shows its texts and an empty, focused name field', async () => {
    const { store } = setUp(null);
    await mount(store);
    expect(screen.getByText('Configuração inicial')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Vamos começar por você.' })).toBeTruthy();
    expect(screen.getByText('Essas informações identificam sua conta e personalizam sua experiência no Norvalesk.')).toBeTruthy();
    expect(screen.getByText('Seus dados cadastrais não são usados para treinar modelos públicos.')).toBeTruthy();
    expect(nameField().value).toBe('');
    expect(nameField().placeholder).toBe('Como você quer ser chamado?');
    expect(nameField().autocomplete).toBe('name');
    expect(document.activeElement).toBe(nameField());
    expect(continueButton().type).toBe('submit');
    expect(leaveButton().type).toBe('button');
    expect(screen.queryByRole('status')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('starts from the name the profile already holds', async () => {
    const { store } = setUp({ ...BLANK, fullName: 'Ana Souza' });
    await mount(store);
    expect(nameField().value).toBe('Ana Souza');
  });

  it.each(['', '   '])('refuses the name %j without writing, until the lawyer types again', async (name) => {
    const { store, writes } = setUp();
    await mount(store);
    typeName(name);
    fireEvent.click(continueButton());
    expect(screen.getByRole('alert').textContent).toBe('Informe o seu nome completo para continuar.');
    expect(writes).toEqual([]);
    typeName('A');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('saves the trimmed name as completed, locked while saving, and closes once saved', async () => {
    const { store, writes, answers } = setUp();
    await mount(store, <WizardGate />);
    typeName('  Ana Souza  ');
    fireEvent.click(continueButton());
    expect(writes).toEqual([{ full_name: 'Ana Souza', completed: true }]);
    expect(screen.getByRole('status').textContent).toBe('Salvando o seu perfil…');
    expect(continueButton().textContent).toBe('Salvando…');
    expect([continueButton().disabled, leaveButton().disabled]).toEqual([true, true]);
    await act(async () => answers[0]!.resolve({ ...BLANK, fullName: 'Ana Souza', completedAt: '2026-12-16T01:00:00Z' }));
    expect(store.getState().wizardOpen).toBe(false);
    expect(screen.queryByRole('heading', { name: 'Vamos começar por você.' })).toBeNull();
  });

  it.each<[string, string, ProfileWrite]>([
    ['an empty name', '  ', { dismissed: true }],
    ['a name', ' Ana ', { full_name: 'Ana', dismissed: true }],
  ])('leaving with %s sends %j', async (_case, name, sent) => {
    const { store, writes, answers } = setUp();
    await mount(store, <WizardGate />);
    typeName(name);
    fireEvent.click(leaveButton());
    expect(writes).toEqual([sent]);
    expect([continueButton().disabled, leaveButton().disabled]).toEqual([true, true]);
    await act(async () => answers[0]!.resolve({ ...BLANK, dismissedAt: '2026-12-16T01:00:00Z' }));
    expect(screen.queryByLabelText('Nome completo')).toBeNull();
  });

  it.each<[string, () => void, unknown, string]>([
    ['saving', () => fireEvent.click(continueButton()), new ApiError(422, 'invalid_name', 'Nome inválido.'), 'Nome inválido.'],
    ['saving', () => fireEvent.click(continueButton()), new TypeError('Failed to fetch'), 'Não foi possível salvar agora. Tente de novo.'],
    ['leaving', () => fireEvent.click(leaveButton()), new ApiError(500, 'http_500', 'Serviço indisponível.'), 'Serviço indisponível.'],
  ])('a failure while %s is shown and the card stays open for another try', async (_case, act_, failure, text) => {
    const { store, answers } = setUp();
    await mount(store);
    typeName('Ana');
    act_();
    await act(async () => answers[0]!.reject(failure));
    expect(screen.getByRole('alert').textContent).toBe(text);
    expect(screen.queryByRole('status')).toBeNull();
    expect([continueButton().disabled, leaveButton().disabled]).toEqual([false, false]);
    expect(continueButton().textContent).toBe('Continuar');
    expect(nameField().value).toBe('Ana');
  });

  it('a saved profile that is still neither completed nor dismissed keeps the card open', async () => {
    const { store, answers } = setUp();
    await mount(store, <WizardGate />);
    typeName('Ana');
    fireEvent.click(continueButton());
    await act(async () => answers[0]!.resolve({ ...BLANK, fullName: 'Ana' }));
    expect(nameField()).toBeTruthy();
    expect(continueButton().disabled).toBe(false);
  });
});

describe('workspace page', () => {
  it.each<[string, Profile | null, boolean]>([
    ['no profile', null, true],
    ['a profile neither completed nor dismissed', BLANK, true],
    ['a dismissed profile', { ...BLANK, dismissedAt: 'd' }, false],
    ['a completed profile', { ...BLANK, completedAt: 'c' }, false],
  ])('with %s shows the onboarding card: %s', async (_case, profile, shown) => {
    const { store } = setUp(profile);
    await mount(store, <WizardGate />);
    expect(screen.queryByRole('heading', { name: 'Vamos começar por você.' }) !== null).toBe(shown);
  });
});

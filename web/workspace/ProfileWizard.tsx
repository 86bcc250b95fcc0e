// The in-app onboarding card: the lawyer's full name, then the workspace. The card closes by
// itself once the saved profile is completed or dismissed (the store's wizard rule).
import { ShieldCheck } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { ApiError, type ProfileWrite } from '../shared/api';
import { useProfileStoreApi } from './profile-context';

const NAME_MISSING = 'Informe o seu nome completo para continuar.';
const SAVE_FAILED = 'Não foi possível salvar agora. Tente de novo.';

function failureText(error: unknown): string {
  return error instanceof ApiError ? error.message : SAVE_FAILED;
}

export function ProfileWizard() {
  const store = useProfileStoreApi();
  const [name, setName] = useState(() => store.getState().profile?.fullName ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const write = async (send: () => Promise<void>): Promise<void> => {
    setSaving(true);
    setError(null);
    try {
      await send();
    } catch (failure) {
      console.error('profile save failed', failure);
      setError(failureText(failure));
    } finally {
      setSaving(false);
    }
  };

  const submit = (event: FormEvent<HTMLFormElement>): void => {
    event.preventDefault();
    const fullName = name.trim();
    if (fullName === '') {
      setError(NAME_MISSING);
      return;
    }
    void write(() => store.getState().save({ full_name: fullName, completed: true }));
  };

  const leave = (): void => {
    const fullName = name.trim();
    const update: ProfileWrite = fullName === '' ? {} : { full_name: fullName };
    void write(() => store.getState().dismiss(update));
  };

  return (
    <main className="flex h-full items-center justify-center overflow-y-auto bg-canvas p-6">
      <section
        aria-labelledby="profile-wizard-title"
        className="w-full max-w-[440px] rounded-2xl border border-line bg-surface p-8 text-ink shadow-window"
      >
        <p className="m-0 text-xs font-semibold uppercase tracking-[0.14em] text-primary-700">Configuração inicial</p>
        <h1 id="profile-wizard-title" className="mt-2 mb-0 text-2xl font-semibold tracking-tight">
          Vamos começar por você.
        </h1>
        <p className="mt-2 mb-0 text-sm text-ink-muted">
          Essas informações identificam sua conta e personalizam sua experiência no Norvalesk.
        </p>

        <form className="mt-6 flex flex-col gap-4" onSubmit={submit} noValidate>
          <label className="flex flex-col gap-1.5">
            <span className="text-xs font-medium text-ink-secondary">Nome completo</span>
            <input
              type="text"
              name="fullName"
              autoComplete="name"
              autoFocus
              placeholder="Como você quer ser chamado?"
              value={name}
              onChange={(event) => {
                setName(event.target.value);
                setError(null);
              }}
              className="h-10 rounded-lg border border-line-strong bg-surface px-3 text-sm text-ink outline-none placeholder:text-ink-faint focus:border-primary-500 focus:ring-2 focus:ring-primary-200"
            />
          </label>

          <p className="m-0 flex items-center gap-2 text-xs text-ink-muted">
            <ShieldCheck aria-hidden="true" className="size-3.5 shrink-0 text-success" />
            Seus dados cadastrais não são usados para treinar modelos públicos.
          </p>

          {saving && (
            <p role="status" className="m-0 text-xs text-ink-muted">
              Salvando o seu perfil…
            </p>
          )}
          {error !== null && (
            <p role="alert" className="m-0 rounded-lg border border-danger-line bg-danger-soft px-3 py-2 text-xs text-danger">
              {error}
            </p>
          )}

          <div className="mt-2 flex items-center justify-end gap-2">
            <button
              type="button"
              disabled={saving}
              onClick={leave}
              className="h-9 rounded-lg border border-line-strong bg-surface px-4 text-sm font-medium text-ink-secondary transition-colors hover:bg-surface-sunken disabled:cursor-not-allowed disabled:opacity-60"
            >
              Sair do onboarding
            </button>
            <button
              type="submit"
              disabled={saving}
              className="h-9 rounded-lg bg-primary-500 px-4 text-sm font-semibold text-primary-ink transition-colors hover:bg-primary-400 disabled:cursor-not-allowed disabled:opacity-60"
            >
              {saving ? 'Salvando…' : 'Continuar'}
            </button>
          </div>
        </form>
      </section>
    </main>
  );
}

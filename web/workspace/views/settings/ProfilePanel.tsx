// A quick editor of the lawyer's names, contact e-mail and photo.
import { useRef, useState, type FormEvent } from 'react';
import { ApiError, type Profile, type ProfileWrite } from '../../../shared/api';
import { useSettingsPort, type SettingsPort } from '../../stores/settings-port';
import { Button } from '../../ui';
import { Field, INPUT, Messages, Panel, errorMessage, usePanelLoad } from './Panel';
import { ImagePicker } from './ImagePicker';
import { PHOTO_TEXTS, type ImageRoute } from './send-image';
import { initialsOf } from './settings-format';

type Names = { fullName: string; professionalName: string; contactEmail: string };

const LOAD_FAILED = 'Não foi possível carregar seu perfil agora — os campos começam vazios.';

const PHOTO_ROUTE = (port: SettingsPort): ImageRoute<Profile> => ({
  credential: (image) => port.api.requestAvatarCredential(image),
  confirm: () => port.api.confirmAvatar(),
});

const WRITE_KEYS: Record<keyof Names, keyof ProfileWrite> = {
  fullName: 'full_name',
  professionalName: 'professional_name',
  contactEmail: 'contact_email',
};

export function ProfilePanel() {
  const port = useSettingsPort();
  const [form, setForm] = useState<Names>({ fullName: '', professionalName: '', contactEmail: '' });
  const [photo, setPhoto] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  // After a failed load only what the lawyer typed is sent, so a save cannot wipe the stored profile.
  const edited = useRef(new Set<keyof Names>());
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const { loadError } = usePanelLoad(
    () => port.api.readProfile(),
    (profile) => {
      setForm((current) => ({
        fullName: edited.current.has('fullName') ? current.fullName : profile?.fullName ?? '',
        professionalName: edited.current.has('professionalName') ? current.professionalName : profile?.professionalName ?? '',
        contactEmail: edited.current.has('contactEmail') ? current.contactEmail : profile?.contactEmail ?? '',
      }));
      setPhoto(profile?.avatarUrl ?? null);
      setLoaded(true);
    },
    LOAD_FAILED,
    [port],
    { expiredSignIn: 'shown-as-failure' },
  );

  const clearMessages = () => {
    setError(null);
    setSuccess(null);
  };

  const edit = (key: keyof Names, value: string) => {
    edited.current.add(key);
    setForm((current) => ({ ...current, [key]: value }));
    clearMessages();
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    setSaving(true);
    clearMessages();
    const keys = loaded ? (Object.keys(WRITE_KEYS) as Array<keyof Names>) : [...edited.current];
    const body: ProfileWrite = Object.fromEntries(keys.map((key) => [WRITE_KEYS[key], form[key]]));
    try {
      const profile = await port.api.writeProfile(body);
      setPhoto(profile.avatarUrl);
      setSuccess('Perfil salvo.');
    } catch (failure) {
      setError(failure instanceof ApiError ? errorMessage(failure, 'Não foi possível salvar agora. Tente novamente.') : 'Não foi possível salvar agora. Tente novamente.');
    } finally {
      setSaving(false);
    }
  };

  return (
    <Panel
      title="Seu perfil"
      badge={{ text: 'Edição rápida', tone: 'gold' }}
      description="Como o Norvalesk fala com você e onde responde. O fluxo guiado das seis etapas (OAB, áreas, preferências) continua no onboarding — reabra-o pelo bloco de identidade no topo."
    >
      <form onSubmit={(event) => void save(event)} className="flex flex-col gap-3">
        <div className="grid gap-3 sm:grid-cols-2">
          <Field label="Nome completo">
            <input className={INPUT} value={form.fullName} onChange={(event) => edit('fullName', event.target.value)} />
          </Field>
          <Field label="Nome profissional (como o app trata você)">
            <input className={INPUT} value={form.professionalName} placeholder="Dra. Ana Lima" onChange={(event) => edit('professionalName', event.target.value)} />
          </Field>
          <Field label="E-mail de contato (não é a identidade de acesso)" wide>
            <input className={INPUT} value={form.contactEmail} onChange={(event) => edit('contactEmail', event.target.value)} />
          </Field>
        </div>
        <ImagePicker
          caption="Foto (JPG ou PNG, até 5 MB)"
          noun="foto"
          hasImage={Boolean(photo)}
          preview={photo ? (
            <img src={photo} alt="Sua foto" className="size-10 rounded-full object-cover" />
          ) : (
            <span aria-hidden="true" className="flex size-10 items-center justify-center rounded-full bg-primary-50 text-sm font-semibold text-primary-700">
              {initialsOf(form.fullName, form.professionalName)}
            </span>
          )}
          route={PHOTO_ROUTE(port)}
          texts={PHOTO_TEXTS}
          onBegin={clearMessages}
          onSent={(profile) => {
            setPhoto(profile.avatarUrl);
            setSuccess(PHOTO_TEXTS.done);
          }}
          onFailed={setError}
        />
        <Messages error={loadError} />
        <Messages error={error} success={success} />
        <div className="flex justify-end">
          <Button type="submit" variant="primary" disabled={saving}>
            {saving ? 'Salvando…' : 'Salvar perfil'}
          </Button>
        </div>
      </form>
    </Panel>
  );
}

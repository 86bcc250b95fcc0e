// A quick editor of the lawyer's names, contact e-mail and photo.
import { useState } from 'react';
import type { Profile, ProfileWrite } from '../../../shared/api';
import { useSettingsPort, type SettingsPort } from '../../stores/settings-port';
import { Field, INPUT, usePanelLoad } from './Panel';
import { RecordEditor, useRecordSave } from './RecordEditor';
import { PHOTO_TEXTS, type ImageRoute } from './send-image';
import { initialsOf } from './settings-format';
import { useRecordForm } from './use-record-form';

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
  const [photo, setPhoto] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const saves = useRecordSave();
  // After a failed load only what the lawyer typed is sent, so a save cannot wipe the stored profile.
  const { form, edited, edit, fill } = useRecordForm<Names>(() => ({ fullName: '', professionalName: '', contactEmail: '' }), saves.clearMessages);

  const { loadError } = usePanelLoad(
    () => port.api.readProfile(),
    (profile) => {
      fill({ fullName: profile?.fullName ?? '', professionalName: profile?.professionalName ?? '', contactEmail: profile?.contactEmail ?? '' });
      setPhoto(profile?.avatarUrl ?? null);
      setLoaded(true);
    },
    LOAD_FAILED,
    [port],
    { expiredSignIn: 'shown-as-failure' },
  );

  const save = () =>
    saves.save(async () => {
      const keys = loaded ? (Object.keys(WRITE_KEYS) as Array<keyof Names>) : [...edited];
      const body: ProfileWrite = Object.fromEntries(keys.map((key) => [WRITE_KEYS[key], form[key]]));
      const profile = await port.api.writeProfile(body);
      setPhoto(profile.avatarUrl);
      return 'Perfil salvo.';
    });

  return (
    <RecordEditor
      title="Seu perfil"
      badge="Edição rápida"
      description="Como o Norvalesk fala com você e onde responde. O fluxo guiado das seis etapas (OAB, áreas, preferências) continua no onboarding — reabra-o pelo bloco de identidade no topo."
      fields={
        <>
          <Field label="Nome completo">
            <input className={INPUT} value={form.fullName} onChange={(event) => edit('fullName', event.target.value)} />
          </Field>
          <Field label="Nome profissional (como o app trata você)">
            <input className={INPUT} value={form.professionalName} placeholder="Dra. Ana Lima" onChange={(event) => edit('professionalName', event.target.value)} />
          </Field>
          <Field label="E-mail de contato (não é a identidade de acesso)" wide>
            <input className={INPUT} value={form.contactEmail} onChange={(event) => edit('contactEmail', event.target.value)} />
          </Field>
        </>
      }
      picture={{
        caption: 'Foto (JPG ou PNG, até 5 MB)',
        noun: 'foto',
        hasImage: Boolean(photo),
        preview: photo ? (
          <img src={photo} alt="Sua foto" className="size-10 rounded-full object-cover" />
        ) : (
          <span aria-hidden="true" className="flex size-10 items-center justify-center rounded-full bg-primary-50 text-sm font-semibold text-primary-700">
            {initialsOf(form.fullName, form.professionalName)}
          </span>
        ),
        route: PHOTO_ROUTE(port),
        texts: PHOTO_TEXTS,
        onSent: (profile: Profile) => setPhoto(profile.avatarUrl),
      }}
      loadFailure={loadError}
      saves={saves}
      submitLabel="Salvar perfil"
      onSubmit={() => void save()}
    />
  );
}

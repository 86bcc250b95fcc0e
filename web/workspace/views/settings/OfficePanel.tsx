// The organisation's name, which the whole workspace shows, and the office profile with its logo.
import { Building2 } from 'lucide-react';
import { useRef, useState } from 'react';
import type { OfficeProfile } from '../../../shared/api';
import { useAuth } from '../../stores/context';
import { useSettingsPort, type SettingsPort } from '../../stores/settings-port';
import { Field, INPUT, usePanelLoad } from './Panel';
import { RecordEditor, useRecordSave } from './RecordEditor';
import { LOGO_TEXTS, type ImageRoute } from './send-image';
import { EMPTY_OFFICE_FORM, editedOfficeWrite, officeFormFrom, officeWrite, type OfficeForm } from './settings-format';
import { useRecordForm } from './use-record-form';

const LOAD_FAILED = 'Não foi possível carregar os dados agora — os campos começam vazios.';

const LOGO_ROUTE = (port: SettingsPort): ImageRoute<OfficeProfile | null> => ({
  credential: (image) => port.api.requestOfficeLogoCredential(image),
  confirm: () => port.api.confirmOfficeLogo(),
});

const FIELDS: Array<{ key: keyof OfficeForm; label: string; placeholder?: string; wide?: boolean }> = [
  { key: 'name', label: 'Nome do escritório', placeholder: 'Lima & Souza Advogados', wide: true },
  { key: 'razaoSocial', label: 'Razão social' },
  { key: 'cnpj', label: 'CNPJ', placeholder: '00.000.000/0000-00' },
  { key: 'website', label: 'Site', placeholder: 'https://…' },
  { key: 'phone', label: 'Telefone' },
  { key: 'emails', label: 'E-mails de contato (separados por vírgula)', placeholder: 'contato@limasouza.adv.br', wide: true },
  { key: 'endereco', label: 'Endereço' },
  { key: 'cep', label: 'CEP', placeholder: '00000-000' },
  { key: 'instagram', label: 'Instagram (URL)', placeholder: 'https://instagram.com/limasouza.adv' },
  { key: 'linkedin', label: 'LinkedIn (URL)', placeholder: 'https://www.linkedin.com/company/limasouza' },
  { key: 'descricao', label: 'Descrição', wide: true },
  { key: 'unidade', label: 'Unidade / departamento' },
];

export function OfficePanel() {
  const port = useSettingsPort();
  const reloadOrganization = useAuth((state) => state.reloadOrganization);
  const organizationName = useAuth((state) => state.organization?.name ?? '');
  const [logo, setLogo] = useState<string | null>(null);
  const lastName = useRef(organizationName);
  // Without a loaded profile a save sends only the edited fields, so the rest is not wiped.
  const [loaded, setLoaded] = useState(false);
  const saves = useRecordSave();
  const { form, edited, edit, fill, replace } = useRecordForm<OfficeForm>(() => ({ ...EMPTY_OFFICE_FORM, name: organizationName }), saves.clearMessages);

  // The form is filled with the name known when the read began.
  const { loadError } = usePanelLoad(
    async () => {
      const name = lastName.current;
      return { profile: await port.api.readOfficeProfile(), name };
    },
    ({ profile, name }) => {
      fill(officeFormFrom(profile, name));
      setLogo(profile?.logoUrl ?? null);
      setLoaded(true);
    },
    LOAD_FAILED,
    [port],
    { expiredSignIn: 'shown-as-failure' },
  );
  // A save that succeeds after a failed read puts the form on what the service has.
  const loadFailed = loadError !== null && !loaded;

  const save = async () => {
    if (!loaded && !loadFailed) return;
    await saves.save(async () => {
      const name = form.name.trim();
      if (name !== '' && name !== lastName.current) {
        await port.api.updateCurrentOrganization(name);
        lastName.current = name;
        void reloadOrganization();
      }
      const write = loaded ? officeWrite(form) : editedOfficeWrite(form, edited);
      const profile: OfficeProfile | null = await port.api.writeOfficeProfile(write);
      // The answer is the whole stored profile: from here on the form holds what the service has.
      replace(officeFormFrom(profile, name !== '' ? name : lastName.current));
      setLogo(profile?.logoUrl ?? null);
      setLoaded(true);
      return 'Dados do escritório salvos.';
    });
  };

  return (
    <RecordEditor
      title="Escritório"
      badge="Identidade da conta"
      description="O nome que o app inteiro usa — TopBar, contexto da sessão, a marca da barra lateral — e os detalhes que descrevem o escritório. Nada é obrigatório além do nome; salvar preserva o que você não mexeu."
      fields={FIELDS.map((field) => (
        <Field key={field.key} label={field.label} wide={field.wide}>
          {field.key === 'descricao' ? (
            <textarea className={`${INPUT} h-auto py-2`} rows={3} value={form.descricao} onChange={(event) => edit('descricao', event.target.value)} />
          ) : (
            <input className={INPUT} value={form[field.key]} placeholder={field.placeholder} onChange={(event) => edit(field.key, event.target.value)} />
          )}
        </Field>
      ))}
      picture={{
        caption: 'Logo (JPG ou PNG, até 5 MB)',
        noun: 'logo',
        hasImage: Boolean(logo),
        preview: logo ? (
          <img src={logo} alt="Logo do escritório" className="size-10 rounded-lg object-contain" />
        ) : (
          <Building2 aria-hidden="true" size={28} className="text-ink-faint" />
        ),
        route: LOGO_ROUTE(port),
        texts: LOGO_TEXTS,
        onSent: (profile: OfficeProfile | null) => setLogo(profile?.logoUrl ?? null),
      }}
      loadFailure={loadFailed ? loadError : null}
      saves={saves}
      submitLabel="Salvar escritório"
      submitDisabled={!loaded && !loadFailed}
      onSubmit={() => void save()}
    />
  );
}

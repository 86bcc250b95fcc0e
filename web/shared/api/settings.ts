// Agent settings, the lawyer's and the office's profiles with their images, digital
// certificates, court catalogues and case files ("autos"). Bodies are snake_case;
// certificate, catalogue and case-file records keep the provider's Portuguese keys.
import { ApiError } from './error';
import type { ApiTransport } from './transport';
import { json } from './transport';
import { path, withQuery } from './path';
import { saveBlob } from '../save-file';

export interface AgentSettings {
  qa_model: string | null;
  top_k: number;
  jurisdiction: string;
  timeout_ms: number;
  updated_by: string | null;
  updated_at: string | null;
}

export type AgentSettingsWrite = Pick<AgentSettings, 'qa_model' | 'top_k' | 'jurisdiction' | 'timeout_ms'>;

export interface AgentDiagnostics {
  models: string[];
  legalMcp: { configured: boolean; reachable: boolean; urlHost: string };
  escavador: { configured: boolean };
}

export interface Profile {
  fullName: string | null;
  professionalName: string | null;
  contactEmail: string | null;
  avatarUrl: string | null;
  oabNumber: string | null;
  oabState: string | null;
  completedAt: string | null;
  dismissedAt: string | null;
}

export interface ProfileWrite {
  full_name?: string | null;
  professional_name?: string | null;
  contact_email?: string | null;
  oab_number?: string | null;
  oab_state?: string | null;
  completed?: boolean;
  dismissed?: boolean;
  practice_areas?: string[];
  courts?: string[];
  work_mode?: string | null;
  job_title?: string | null;
  objectives?: string[];
  response_length?: string | null;
  response_style?: string | null;
}

export interface OfficeProfile {
  razaoSocial: string | null;
  cnpj: string | null;
  website: string | null;
  contactEmails: string[];
  phone: string | null;
  endereco: string | null;
  cep: string | null;
  instagram: string | null;
  linkedin: string | null;
  descricao: string | null;
  unidade: string | null;
  logoUrl: string | null;
}

export interface OfficeProfileWrite {
  razao_social: string | null;
  cnpj: string | null;
  website: string | null;
  contact_emails: string[];
  phone: string | null;
  endereco: string | null;
  cep: string | null;
  instagram: string | null;
  linkedin: string | null;
  descricao: string | null;
  unidade: string | null;
}

export interface ImageCredential {
  uploadUrl: string;
  method: string;
  headers: Record<string, string>;
}

export interface ImageAnnouncement {
  contentType: string;
  sizeBytes: number;
}

export interface CourtAuthentication {
  id: string;
  tribunal: string | null;
  sistema: string | null;
  criado_em: string | null;
  atualizado_em: string | null;
}

export interface Certificate {
  id: string;
  nome: string | null;
  cpf: string | null;
  expira_em: string | null;
  criado_em: string | null;
  atualizado_em: string | null;
  autenticacoes: CourtAuthentication[];
}

export interface Tribunal {
  sigla: string;
  nome: string | null;
}

export interface Sistema {
  sistema_nome: string;
}

export interface SistemaFilter {
  tribunal?: string;
  utiliza_2fa?: boolean;
  utiliza_certificado_digital?: boolean;
}

export interface AuthenticationWrite {
  tribunal: string;
  sistemas: string[];
  secret_2fa: string;
}

export interface AutosStatus {
  status: 'PENDENTE' | 'SUCESSO' | 'ERRO' | string;
  mensagem: string | null;
}

export interface AutosDocument {
  id: string;
  nome: string | null;
}

const EMPTY = json({});
const AUTOS_MS = 120000;
const DOWNLOAD_HEAD_MS = 15000;
const DOWNLOAD_BODY_MS = 60000;

function imageAnnouncement(image: ImageAnnouncement): string {
  return json({ content_type: image.contentType, size_bytes: image.sizeBytes });
}

export const settingsApi = {
  async getSettings(this: ApiTransport): Promise<AgentSettings> {
    return (await this.send('/settings')).field<AgentSettings>('settings');
  },
  async putSettings(this: ApiTransport, settings: AgentSettingsWrite): Promise<AgentSettings> {
    const { qa_model, top_k, jurisdiction, timeout_ms } = settings;
    const body = json({ qa_model, top_k, jurisdiction, timeout_ms });
    return (await this.send('/settings', { method: 'PUT', body })).field<AgentSettings>('settings');
  },
  async getAgentDiagnostics(this: ApiTransport, refresh = false): Promise<AgentDiagnostics> {
    return (await this.send(refresh ? '/settings/agent?refresh=1' : '/settings/agent')).whole<AgentDiagnostics>();
  },
  async readProfile(this: ApiTransport): Promise<Profile | null> {
    return (await this.send('/profile')).nullable<Profile>('profile');
  },
  async writeProfile(this: ApiTransport, profile: ProfileWrite): Promise<Profile> {
    return (await this.send('/profile', { method: 'PUT', body: json(profile) })).field<Profile>('profile');
  },
  async requestAvatarCredential(this: ApiTransport, image: ImageAnnouncement): Promise<ImageCredential> {
    const body = imageAnnouncement(image);
    return (await this.send('/profile/avatar/credential', { method: 'POST', body })).whole<ImageCredential>();
  },
  async confirmAvatar(this: ApiTransport): Promise<Profile> {
    return (await this.send('/profile/avatar/confirm', { method: 'POST', body: EMPTY })).field<Profile>('profile');
  },
  async readOfficeProfile(this: ApiTransport): Promise<OfficeProfile | null> {
    return (await this.send('/office-profile')).nullable<OfficeProfile>('profile');
  },
  async writeOfficeProfile(this: ApiTransport, profile: Partial<OfficeProfileWrite>): Promise<OfficeProfile | null> {
    return (await this.send('/office-profile', { method: 'PUT', body: json(profile) })).nullable<OfficeProfile>('profile');
  },
  async requestOfficeLogoCredential(this: ApiTransport, image: ImageAnnouncement): Promise<ImageCredential> {
    const body = imageAnnouncement(image);
    return (await this.send('/office-profile/logo/credential', { method: 'POST', body })).whole<ImageCredential>();
  },
  async confirmOfficeLogo(this: ApiTransport): Promise<OfficeProfile | null> {
    return (await this.send('/office-profile/logo/confirm', { method: 'POST', body: EMPTY })).nullable<OfficeProfile>('profile');
  },
  /** The password travels only in this request; nothing keeps it. */
  async uploadCertificate(this: ApiTransport, file: Blob, password: string): Promise<Certificate> {
    const form = new FormData();
    form.append('certificado', file);
    form.append('senha', password);
    return (await this.send('/certificates', { method: 'POST', body: form })).whole<Certificate>();
  },
  async listCertificates(this: ApiTransport, page?: number): Promise<{ items: Certificate[] }> {
    return (await this.send(withQuery('/certificates', [['page', page]]))).whole<{ items: Certificate[] }>();
  },
  async getCertificate(this: ApiTransport, certificateId: string): Promise<Certificate> {
    return (await this.send(path`/certificates/${certificateId}`)).whole<Certificate>();
  },
  async removeCertificate(this: ApiTransport, certificateId: string): Promise<void> {
    await this.send(path`/certificates/${certificateId}`, { method: 'DELETE' });
  },
  async upsertAuthentications(this: ApiTransport, certificateId: string, write: AuthenticationWrite): Promise<unknown> {
    const body = json({ tribunal: write.tribunal, sistemas: write.sistemas, secret_2fa: write.secret_2fa });
    return this.request(path`/certificates/${certificateId}/authentications`, { method: 'POST', body });
  },
  async removeAuthentication(this: ApiTransport, certificateId: string, authenticationId: string): Promise<void> {
    await this.send(path`/certificates/${certificateId}/authentications/${authenticationId}`, { method: 'DELETE' });
  },
  async listTribunais(this: ApiTransport): Promise<{ items: Tribunal[] }> {
    return (await this.send('/certificates/catalogs/tribunais')).whole<{ items: Tribunal[] }>();
  },
  async listSistemas(this: ApiTransport, filter: SistemaFilter = {}): Promise<{ items: Sistema[] }> {
    const tribunal = filter.tribunal?.trim();
    const url = withQuery('/certificates/catalogs/sistemas', [
      ['tribunal', tribunal === '' ? undefined : tribunal],
      ['utiliza_2fa', filter.utiliza_2fa],
      ['utiliza_certificado_digital', filter.utiliza_certificado_digital],
    ]);
    return (await this.send(url)).whole<{ items: Sistema[] }>();
  },
  async requestAutos(this: ApiTransport, cnj: string): Promise<AutosStatus> {
    return (await this.send(path`/certificates/autos/${cnj}/solicitar`, { method: 'POST', body: EMPTY }, AUTOS_MS)).whole<AutosStatus>();
  },
  async getAutosStatus(this: ApiTransport, cnj: string): Promise<AutosStatus> {
    return (await this.send(path`/certificates/autos/${cnj}/status`, {}, AUTOS_MS)).whole<AutosStatus>();
  },
  async listAutosDocuments(this: ApiTransport, cnj: string): Promise<{ items: AutosDocument[] }> {
    return (await this.send(path`/certificates/autos/${cnj}/documentos`)).whole<{ items: AutosDocument[] }>();
  },
  /** `save` hands the file to the platform's download, by default through the one saver of every page. */
  async downloadAutosDocument(
    this: ApiTransport,
    cnj: string,
    documentId: string,
    filename: string,
    save: (file: Blob, filename: string) => void = saveBlob,
  ): Promise<void> {
    const controller = new AbortController();
    const url = path`/certificates/autos/${cnj}/documentos/${documentId}`;
    const response = await this.fetchDirect(url, DOWNLOAD_HEAD_MS, 'Falha de rede ao baixar o documento.', controller, DOWNLOAD_BODY_MS);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const drained = new Promise<never>((_resolve, reject) => {
      timer = setTimeout(() => {
        reject(new ApiError(504, 'drain_timeout', 'O download do documento demorou demais e foi interrompido.'));
        controller.abort();
      }, DOWNLOAD_BODY_MS);
    });
    try {
      save(await Promise.race([response.blob(), drained]), filename);
    } finally {
      clearTimeout(timer);
    }
  },
};

export type SettingsApi = typeof settingsApi;

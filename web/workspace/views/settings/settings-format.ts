// The settings panels' pure rules: office form mapping, certificate expiry, the two-factor
// key, mail server fields, court-record file names and the dates they show.
import type { AutosStatus, Certificate, OfficeProfile, OfficeProfileWrite } from '../../../shared/api';
import { DATE_STYLE, formatPtBr } from '../../../shared/utils';
import type { BadgeTone } from '../../ui';

const DAY_MS = 86_400_000;

const digitsOnly = (text: string): string => text.replace(/\D/g, '');

export function formatCnpj(value: string | null): string {
  if (value === null) return '';
  const match = /^(\d{2})(\d{3})(\d{3})(\d{4})(\d{2})$/.exec(value);
  return match ? `${match[1]}.${match[2]}.${match[3]}/${match[4]}-${match[5]}` : value;
}

export function formatCep(value: string | null): string {
  if (value === null) return '';
  const match = /^(\d{5})(\d{3})$/.exec(value);
  return match ? `${match[1]}-${match[2]}` : value;
}

function splitEmails(text: string): string[] {
  return text.split(',').map((part) => part.trim()).filter((part) => part !== '');
}

export interface OfficeForm {
  name: string;
  razaoSocial: string;
  cnpj: string;
  website: string;
  emails: string;
  phone: string;
  endereco: string;
  cep: string;
  instagram: string;
  linkedin: string;
  descricao: string;
  unidade: string;
}

export const EMPTY_OFFICE_FORM: OfficeForm = {
  name: '', razaoSocial: '', cnpj: '', website: '', emails: '', phone: '', endereco: '', cep: '',
  instagram: '', linkedin: '', descricao: '', unidade: '',
};

export function officeFormFrom(profile: OfficeProfile | null, name: string): OfficeForm {
  const text = (value: string | null | undefined) => value ?? '';
  return {
    name,
    razaoSocial: text(profile?.razaoSocial),
    cnpj: formatCnpj(profile?.cnpj ?? null),
    website: text(profile?.website),
    emails: (profile?.contactEmails ?? []).join(', '),
    phone: text(profile?.phone),
    endereco: text(profile?.endereco),
    cep: formatCep(profile?.cep ?? null),
    instagram: text(profile?.instagram),
    linkedin: text(profile?.linkedin),
    descricao: text(profile?.descricao),
    unidade: text(profile?.unidade),
  };
}

export function officeWrite(form: OfficeForm): OfficeProfileWrite {
  return {
    razao_social: form.razaoSocial,
    cnpj: digitsOnly(form.cnpj),
    website: form.website,
    contact_emails: splitEmails(form.emails),
    phone: form.phone,
    endereco: form.endereco,
    cep: digitsOnly(form.cep),
    instagram: form.instagram,
    linkedin: form.linkedin,
    descricao: form.descricao,
    unidade: form.unidade,
  };
}

const WRITE_KEYS = {
  razaoSocial: 'razao_social', cnpj: 'cnpj', website: 'website', emails: 'contact_emails', phone: 'phone', endereco: 'endereco',
  cep: 'cep', instagram: 'instagram', linkedin: 'linkedin', descricao: 'descricao', unidade: 'unidade',
} as const satisfies Record<Exclude<keyof OfficeForm, 'name'>, keyof OfficeProfileWrite>;

/** Only the edited fields: what was never loaded must stay as the service holds it. */
export function editedOfficeWrite(form: OfficeForm, edited: ReadonlySet<keyof OfficeForm>): Partial<OfficeProfileWrite> {
  const whole = officeWrite(form);
  return Object.fromEntries(
    Object.entries(WRITE_KEYS).filter(([field]) => edited.has(field as keyof OfficeForm)).map(([, key]) => [key, whole[key]]),
  );
}

/** First letters of the first two words of the first non-empty name, upper-cased; "?" without one. */
export function initialsOf(...names: string[]): string {
  const name = names.map((item) => item.trim()).find((item) => item !== '');
  if (name === undefined) return '?';
  return name.split(/\s+/).slice(0, 2).map((word) => word.charAt(0)).join('').toUpperCase();
}

// ----- certificates -----

type ExpiryClass = 'expired' | 'expiring' | 'valid';

interface Expiry {
  kind: ExpiryClass;
  at: Date;
  daysLeft: number;
}

const midnightOf = (date: Date) => new Date(date.getFullYear(), date.getMonth(), date.getDate());

/** Null without a parseable expiry. A certificate is expired from its expiry instant on. */
export function expiryOf(expiraEm: string | null, now: Date): Expiry | null {
  if (expiraEm === null) return null;
  const at = new Date(expiraEm);
  if (Number.isNaN(at.getTime())) return null;
  const today = midnightOf(now);
  const daysLeft = Math.round((midnightOf(at).getTime() - today.getTime()) / DAY_MS);
  let kind: ExpiryClass = 'valid';
  if (at.getTime() <= now.getTime()) kind = 'expired';
  else if (at.getTime() - today.getTime() <= 30 * DAY_MS) kind = 'expiring';
  return { kind, at, daysLeft };
}

interface CertificateSummary {
  badge: string;
  tone: BadgeTone;
  sentence: string;
}

const days = (count: number) => `${count} ${count === 1 ? 'dia' : 'dias'}`;

export function certificateSummary(certificates: Pick<Certificate, 'expira_em'>[], now: Date): CertificateSummary {
  if (certificates.length === 0) return { badge: 'Nenhum', tone: 'neutral', sentence: 'Nenhum certificado registrado ainda.' };
  const expiries = certificates.map((item) => expiryOf(item.expira_em, now)).filter((item): item is Expiry => item !== null);
  const reference = expiries.reduce<Expiry | null>((earliest, item) => (earliest === null || item.at < earliest.at ? item : earliest), null);
  const date = reference ? formatDate(reference.at.toISOString()) : null;
  if (expiries.some((item) => item.kind === 'expired')) {
    return { badge: 'Expirado', tone: 'danger', sentence: `O certificado expirou${date ? ` em ${date}` : ''}. Remova-o e registre um novo.` };
  }
  if (expiries.some((item) => item.kind === 'expiring') && reference) {
    return {
      badge: 'Expirando',
      tone: 'warning',
      sentence: `O certificado expira em ${date} — faltam ${days(reference.daysLeft)}. Renove-o no emissor e registre o novo.`,
    };
  }
  return { badge: 'Válido', tone: 'success', sentence: `Certificado válido${date ? ` até ${date}` : ''}.` };
}

/** The right-hand label of one certificate. */
export function certificateValidity(expiraEm: string | null, now: Date): { text: string; tone: BadgeTone | null } {
  const expiry = expiryOf(expiraEm, now);
  if (expiry?.kind === 'expired') return { text: 'Expirado', tone: 'danger' };
  if (expiry?.kind === 'expiring') return { text: `Expira em ${days(expiry.daysLeft)}`, tone: 'warning' };
  return { text: expiraEm !== null && expiry ? `Validade: ${formatDate(expiraEm)}` : 'Validade não informada', tone: null };
}

export const KEY_FORMAT_TEXT = 'A chave 2FA deve estar em Base32: letras A–Z e números 2–7, com 16 a 64 caracteres.';

/** The key without white space when it is Base32 of 16 to 64 characters (padding aside), else null. */
export function normalizedTwoFactorKey(typed: string): string | null {
  const key = typed.replace(/\s+/g, '');
  const match = /^([A-Z2-7]+)=*$/.exec(key);
  if (!match) return null;
  const length = match[1]!.length;
  return length >= 16 && length <= 64 ? key : null;
}

// ----- office mail -----

export function isMailAddress(text: string): boolean {
  const at = text.indexOf('@');
  if (at <= 0 || at !== text.lastIndexOf('@')) return false;
  const local = text.slice(0, at);
  const domain = text.slice(at + 1);
  if (/\s/.test(local) || /\s/.test(domain) || domain === '') return false;
  return /^.+\..+$/.test(domain);
}

/** A port typed in a field, or null when it is not a whole number from 1 to 65535. */
export function parsePort(text: string): number | null {
  if (text.trim() === '') return null;
  const port = Number(text);
  return Number.isInteger(port) && port >= 1 && port <= 65535 ? port : null;
}

const PROVIDER_LABELS: Record<string, string> = { smtp_imap: 'SMTP/IMAP', google: 'Google', microsoft: 'Microsoft' };

export const providerLabel = (provider: string | null): string => (provider === null ? '' : PROVIDER_LABELS[provider] ?? provider);

// ----- court records -----

interface AutosStatusView {
  badge: string;
  tone: BadgeTone;
  sentence: string;
}

const AUTOS_STATUS: Record<string, AutosStatusView> = {
  PENDENTE: { badge: 'Pendente', tone: 'warning', sentence: 'O Escavador está buscando os autos no tribunal.' },
  SUCESSO: { badge: 'Sucesso', tone: 'success', sentence: 'Autos disponíveis — os documentos estão listados abaixo.' },
  ERRO: { badge: 'Erro', tone: 'danger', sentence: 'A busca falhou. Solicite os autos novamente.' },
};

export function autosStatusView(status: AutosStatus): AutosStatusView {
  const known = AUTOS_STATUS[status.status] ?? { badge: status.status, tone: 'neutral', sentence: 'Estado informado pelo Escavador.' };
  const message = status.mensagem?.trim();
  return message ? { ...known, sentence: status.mensagem! } : known;
}

// Separators, control characters and leading dots go, so the name cannot leave the download folder.
function plainBaseName(text: string): string {
  const lastPart = text.split(/[/\\]/).pop() ?? '';
  return lastPart.replace(/[\u0000-\u001f\u007f]/g, '').replace(/^[.\s]+/, '').trim();
}

export function autosFileName(document: { id: string; nome: string | null }): string {
  const name = plainBaseName((document.nome ?? '').trim()) || plainBaseName(`documento-autos-${document.id}`) || 'documento-autos';
  return /\.[A-Za-z0-9]{2,5}$/.test(name) ? name : `${name}.pdf`;
}

// ----- dates -----

const FULL_DATE_TIME = { day: 'numeric', month: 'numeric', year: 'numeric', hour: 'numeric', minute: 'numeric', second: 'numeric' } as const;

const parsed = (text: string): Date | null => {
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
};

/** The local date of a time stamp, or the text as received when it does not parse. */
export function formatDate(text: string): string {
  const date = parsed(text);
  return date ? formatPtBr(date, { day: 'numeric', month: 'numeric', year: 'numeric' }) : text;
}

export function formatDateTime(text: string): string {
  const date = parsed(text);
  return date ? formatPtBr(date, DATE_STYLE.shortDateTime) : text;
}

export function formatFullDateTime(text: string): string {
  const date = parsed(text);
  return date ? formatPtBr(date, FULL_DATE_TIME) : text;
}

export const formatTimeOfDay = (date: Date): string => formatPtBr(date, { hour: 'numeric', minute: 'numeric', second: 'numeric' });

// ----- agent -----

export const ANSWER_TIMEOUTS_MS = [15000, 30000, 45000, 60000, 90000, 120000, 180000];

/** The offered values, with a stored one that is not among them kept as an extra option. */
export function withStored<T>(offered: T[], stored: T): T[] {
  return offered.includes(stored) ? offered : [...offered, stored];
}

export function jobOutcome(lastStatus: string | null): string {
  if (lastStatus === 'completed') return 'concluída';
  if (lastStatus === 'failed') return 'falhou';
  return 'aguardando confirmação';
}

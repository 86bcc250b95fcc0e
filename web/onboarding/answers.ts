// The first-run wizard's record, its fixed vocabularies and the rules that do not touch the page.

export interface OnboardingAnswers {
  fullName: string;
  email: string;
  professionalName: string;
  oab: { number: string; uf: string };
  areas: string[];
  courts: string[];
  workspace: string;
  organizationName: string;
  organizationRole: string;
  goals: string[];
  responseDetail: string;
  responseStyle: string;
  alwaysShowSources: boolean;
}

export function initialAnswers(): OnboardingAnswers {
  return {
    fullName: '',
    email: '',
    professionalName: '',
    oab: { number: '', uf: '' },
    areas: [],
    courts: [],
    workspace: '',
    organizationName: '',
    organizationRole: 'Advogado',
    goals: [],
    responseDetail: 'equilibradas',
    responseStyle: 'tecnico',
    alwaysShowSources: true,
  };
}

export const STATES = [
  'AC', 'AL', 'AP', 'AM', 'BA', 'CE', 'DF', 'ES', 'GO', 'MA', 'MT', 'MS', 'MG', 'PA',
  'PB', 'PR', 'PE', 'PI', 'RJ', 'RN', 'RS', 'RO', 'RR', 'SC', 'SP', 'SE', 'TO',
] as const;

export const AREAS = [
  'Civil', 'Empresarial', 'Contratos', 'Trabalhista', 'Tributário',
  'Família e Sucessões', 'Imobiliário', 'Consumidor', 'Societário', 'Penal',
] as const;

export const COURTS = ['TJSP', 'TRF3', 'TRT2', 'TRT15', 'STJ', 'STF', 'TST'] as const;

export interface Choice {
  value: string;
  title: string;
  subtitle: string;
  glyph?: string;
  phrase?: string;
}

export const WORKSPACES: Choice[] = [
  { value: 'solo', title: 'Só eu', subtitle: 'Prática individual', glyph: '☺' },
  { value: 'firma', title: 'Escritório', subtitle: 'Equipe ou sociedade', glyph: '▤' },
  { value: 'departamento', title: 'Departamento jurídico', subtitle: 'Jurídico interno', glyph: '◫' },
  { value: 'outro', title: 'Outro', subtitle: 'Órgão ou consultoria', glyph: '⋯' },
];

export const ROLES = ['Advogado', 'Sócio(a)', 'Associado(a)', 'Estagiário(a)', 'Gestor(a)', 'Analista jurídico', 'Outro'] as const;

export const GOALS: Choice[] = [
  { value: 'analisar', title: 'Analisar processos', subtitle: 'Encontre riscos, fatos e prazos passados', glyph: '⚑', phrase: 'analisar processos' },
  { value: 'jurisprudencia', title: 'Pesquisar jurisprudência', subtitle: 'Busque precedentes com contexto', glyph: '⌕', phrase: 'pesquisar jurisprudência' },
  { value: 'redigir', title: 'Redigir documentos', subtitle: 'Crie peças e minutas fundamentadas', glyph: '❑', phrase: 'redigir documentos' },
  { value: 'revisar', title: 'Revisar documentos', subtitle: 'Aprimore clareza, teste e consistência', glyph: '✓', phrase: 'revisar documentos' },
  { value: 'audiencias', title: 'Preparar audiências', subtitle: 'Organize argumentos e perguntas', glyph: '▦', phrase: 'preparar audiências' },
  { value: 'organizar', title: 'Organizar informações', subtitle: 'Conecte conhecimento entre casos', glyph: '⁂', phrase: 'organizar informações' },
];

export const DETAILS: Choice[] = [
  { value: 'concisas', title: 'Concisas', subtitle: 'Direto ao ponto', phrase: 'de forma concisa' },
  { value: 'equilibradas', title: 'Equilibradas', subtitle: 'Contexto na medida', phrase: 'de forma equilibrada' },
  { value: 'detalhadas', title: 'Detalhadas', subtitle: 'Análise aprofundada', phrase: 'de forma detalhada' },
];

export const STYLES: Choice[] = [
  { value: 'pratico', title: 'Prático', subtitle: 'Ações e decisões', phrase: 'com linguagem prática' },
  { value: 'tecnico', title: 'Técnico', subtitle: 'Precisão jurídica', phrase: 'com linguagem técnica' },
  { value: 'academico', title: 'Acadêmico', subtitle: 'Doutrina e profundidade', phrase: 'com linguagem acadêmica' },
];

export interface StepInfo {
  title: string;
  subtitle: string;
  glyph: string;
  eyebrow: string;
  heading: string;
  lead: string;
}

export const STEPS: StepInfo[] = [
  { title: 'Identificação', subtitle: 'Quem é você', glyph: '☺', eyebrow: 'Seu perfil', heading: 'Vamos começar por você.', lead: 'Essas informações identificam sua conta e personalizam sua experiência no Norvalesk.' },
  { title: 'Atuação', subtitle: 'Seu contexto jurídico', glyph: '▤', eyebrow: 'Sua atuação', heading: 'Onde sua prática acontece?', lead: 'Use apenas o essencial agora. Você poderá detalhar marcantes e especialidades depois.' },
  { title: 'Escritório', subtitle: 'Como você trabalha', glyph: '▣', eyebrow: 'Seu ambiente', heading: 'Como você trabalha hoje?', lead: 'Essa escolha organiza permissões, colaboração e o workspace inicial.' },
  { title: 'Objetivos', subtitle: 'O que quer realizar', glyph: '✦', eyebrow: 'Seus objetivos', heading: 'O que você quer realizar com a Ilvara?', lead: 'Escolha quantos objetivos quiser. Usaremos isso para preparar sua área de trabalho.' },
  { title: 'Preferências', subtitle: 'Como a Ilvara responde', glyph: '◉', eyebrow: 'Personalização', heading: 'Como a Ilvara deve responder?', lead: 'Você pode alterar essas preferências a qualquer momento durante uma conversa.' },
  { title: 'Integrações', subtitle: 'Conecte suas ferramentas', glyph: '⛓', eyebrow: 'Integrações', heading: 'Traga suas ferramentas quando quiser.', lead: 'Nenhuma integração é obrigatória. Comece agora e conecte o restante conforme precisar.' },
];

export const INTEGRATIONS = [
  { title: 'Certificado digital', subtitle: 'A1, A3 ou certificado em nuvem', badge: 'Fluxo seguro e separado', button: 'Configurar' },
  { title: 'Google Workspace', subtitle: 'Gmail, contatos e documentos', badge: 'Opcional', button: 'Conectar' },
  { title: 'Microsoft 365', subtitle: 'Outlook, Teams e OneDrive', badge: 'Opcional', button: 'Conectar' },
  { title: 'Google Drive', subtitle: 'Encontre e analise seus arquivos', badge: 'Opcional', button: 'Conectar' },
  { title: 'Calendário', subtitle: 'Audiências, prazos e rotinas', badge: 'Opcional', button: 'Conectar' },
] as const;

export const PHOTO_LIMIT_BYTES = 5 * 1024 * 1024;

/** Appends a value not yet in the list, or removes it when it is; the list keeps selection order. */
export function toggle(list: string[], value: string): string[] {
  return list.includes(value) ? list.filter((item) => item !== value) : [...list, value];
}

/** First letter of the first word, plus the first of the last when there are two or more. */
export function initialsOf(name: string, fallback: string): string {
  const words = name.trim().split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return fallback;
  const first = [...words[0]!][0] ?? '';
  const last = words.length >= 2 ? ([...words[words.length - 1]!][0] ?? '') : '';
  const letters = (first + last).toUpperCase();
  return letters === '' ? fallback : letters;
}

/** The learning banner as plain and bold segments; empty when no goal is chosen (the banner hides). */
export function learningBanner(answers: Pick<OnboardingAnswers, 'goals' | 'areas'>): Array<{ text: string; bold: boolean }> {
  if (answers.goals.length === 0) return [];
  const phrases = answers.goals
    .slice(0, 2)
    .map((key) => GOALS.find((goal) => goal.value === key)?.phrase)
    .filter((phrase): phrase is string => phrase !== undefined);
  const parts = [{ text: 'Seu início será preparado', bold: false }];
  if (phrases.length > 0) {
    parts.push({ text: ' para ', bold: false }, { text: phrases.join(' e '), bold: true });
  }
  if (answers.areas.length > 0) {
    parts.push({ text: ', priorizando ', bold: false }, { text: answers.areas.slice(0, 2).join(' e '), bold: true });
  }
  parts.push({ text: '.', bold: false });
  return parts;
}

export function previewText(answers: Pick<OnboardingAnswers, 'responseDetail' | 'responseStyle' | 'alwaysShowSources'>): string {
  const detail = DETAILS.find((choice) => choice.value === answers.responseDetail)?.phrase ?? '';
  const style = STYLES.find((choice) => choice.value === answers.responseStyle)?.phrase ?? '';
  const sources = answers.alwaysShowSources ? ' e fontes verificáveis sempre que disponíveis' : '';
  return `Vou responder ${detail}, ${style}${sources}.`;
}

export function oabPreview(number: string, uf: string): string | null {
  const trimmed = number.trim();
  return trimmed !== '' && uf !== '' ? `OAB: ${trimmed} / ${uf}` : null;
}

/** What the fields of the validated steps hold when "Continuar" is pressed. */
export interface StepFields {
  fullName: string;
  email: string;
  professionalName: string;
  oabNumber: string;
  oabUf: string;
  organizationName: string;
  organizationRole: string;
}

/** Checks the step and, on success, stores its fields into the record; gives the failure's message or null. */
export function validateStep(step: number, fields: StepFields, answers: OnboardingAnswers): string | null {
  switch (step) {
    case 1: {
      const fullName = fields.fullName.trim();
      const email = fields.email.trim();
      if (fullName === '') return 'Diga como você quer ser chamado.';
      if (email === '' || !email.includes('@')) return 'Confirme o seu e-mail profissional.';
      answers.fullName = fullName;
      answers.email = email;
      answers.professionalName = fields.professionalName.trim();
      return null;
    }
    case 2: {
      const number = fields.oabNumber.trim();
      if (number === '' || fields.oabUf === '') {
        return 'A identificação profissional é obrigatória: informe o número da OAB e a UF.';
      }
      answers.oab = { number, uf: fields.oabUf };
      return null;
    }
    case 3:
      if (answers.workspace === '') return 'Escolha como você trabalha hoje.';
      answers.organizationName = fields.organizationName.trim();
      answers.organizationRole = fields.organizationRole;
      return null;
    default:
      return null;
  }
}

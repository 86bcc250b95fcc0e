// Fixed values several pages share.
export { UPLOAD_POLICY } from '../upload';

/** The case of every conversation, case room, case document, upload and context search. */
export const PILOT_CASE_ID = '00000000-0000-4000-8000-000000000003';

export const CHAT_IMAGE_POLICY = Object.freeze({ maxImageBytes: 2097152 });

const PROFILE_IMAGE_TYPES = Object.freeze(['image/png', 'image/jpeg']);

export const AVATAR_IMAGE_POLICY = Object.freeze({ maxBytes: 5242880, contentTypes: PROFILE_IMAGE_TYPES });
export const OFFICE_LOGO_POLICY = Object.freeze({ maxBytes: 5242880, contentTypes: PROFILE_IMAGE_TYPES });

export const WORK_MODES = ['sozinho', 'escritorio', 'departamento_juridico', 'outro'] as const;
export const JOB_TITLES = ['advogado', 'socio', 'associado', 'advogado_interno', 'procurador', 'estagiario', 'outro'] as const;
export const RESPONSE_LENGTHS = ['concise', 'balanced', 'detailed'] as const;
export const RESPONSE_STYLES = ['practical', 'technical', 'academic'] as const;
export const PRACTICE_AREAS = [
  'civil',
  'empresarial',
  'contratos',
  'trabalhista',
  'tributario',
  'familia_e_sucessoes',
  'imobiliario',
  'consumidor',
  'societario',
  'penal',
] as const;
export const COURTS = ['TJSP', 'TRF3', 'TRT2', 'TRT15', 'STJ', 'STF', 'TST'] as const;
export const OBJECTIVES = [
  'pesquisar_jurisprudencia',
  'analisar_processos',
  'analisar_documentos',
  'redigir_documentos',
  'revisar_documentos',
  'preparar_pecas',
  'preparar_reunioes',
  'preparar_audiencias',
  'consultar_legislacao',
  'organizar_informacoes',
  'resumir_processos',
  'outro',
] as const;

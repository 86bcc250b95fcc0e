// The scripted assistant's answers when no test set a script: a few texts, picked by what the
// question is about, each a short Portuguese Markdown answer (paragraphs, a list, a bold word)
// with one citation, as the assistant writes them.
import { formatCnj } from './http-util.mjs';
import { KNOWN_CNJ } from './state.mjs';

const CPC = 'https://www.planalto.gov.br/ccivil_03/_ato2015-2018/2015/lei/l13105.htm';
const answer = (tool, lines, citation) => Object.freeze([
  { tool, args: { cnj: KNOWN_CNJ } },
  { text: lines.join('\n') },
  { citations: [citation] },
  { done: 'completed' },
]);

const PROCESS_SUMMARY = answer('consultar_processo', [
  `O processo **${formatCnj(KNOWN_CNJ)}** tramita na 1ª Vara Federal de Tabatinga (TRF1) e a última movimentação foi a intimação para réplica.`,
  '',
  'Pontos de atenção:',
  '',
  '- a intimação abriu prazo de 15 dias;',
  '- o prazo conta em dias úteis (CPC, art. 219).',
  '',
  'Recomendo confirmar a data da publicação no diário antes de protocolar.',
], { label: 'CPC art. 219', sourceRef: CPC });

const DEADLINE = answer('answer_legal_question', [
  'A réplica deve ser apresentada em **15 dias úteis** contados da intimação (CPC, art. 351).',
  '',
  'Na contagem:',
  '',
  '- exclui-se o dia da publicação e inclui-se o do vencimento (art. 224);',
  '- sábados, domingos e feriados forenses não contam (art. 219);',
  '- a União tem prazo em dobro apenas para as próprias manifestações (art. 183).',
  '',
  'O prazo já está na lista de **Prazos** com a data de vencimento calculada.',
], { label: 'CPC art. 224', sourceRef: CPC });

const HEARING = answer('buscar_memoria', [
  'A próxima audiência do escritório é a de **conciliação** no caso da Construtora Horizonte.',
  '',
  'Para se preparar:',
  '',
  '- leve a proposta de acordo aprovada pelo cliente;',
  '- confira se a carta de preposição está assinada;',
  '- a ausência injustificada é ato atentatório à dignidade da justiça (CPC, art. 334, § 8º).',
  '',
  'Posso redigir um roteiro para a audiência, se quiser.',
], { label: 'CPC art. 334', sourceRef: CPC });

const DRAFT = answer('search_case_memory', [
  'Segue um **roteiro** para a peça, com base nos documentos do caso:',
  '',
  '- qualificação das partes e síntese da demanda;',
  '- preliminares (art. 337 do CPC), se houver;',
  '- impugnação específica dos fatos, sob pena de presunção de veracidade (art. 341);',
  '- pedidos e provas que se pretende produzir.',
  '',
  'Revise os fatos com o cliente antes do protocolo.',
], { label: 'CPC art. 341', sourceRef: CPC });

// The first topic whose words appear in the question; otherwise the process summary.
const TOPICS = [
  [/\bprazos?\b|venc|contagem/i, DEADLINE],
  [/audi[êe]ncia|agenda|concilia/i, HEARING],
  [/peti[çc][ãa]o|minuta|contesta|r[ée]plica|recurso|redi[gj]/i, DRAFT],
];

/** The steps of the default answer to this question. */
export function defaultAnswer(question) {
  return TOPICS.find(([words]) => words.test(question ?? ''))?.[1] ?? PROCESS_SUMMARY;
}

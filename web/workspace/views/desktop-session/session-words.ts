// The monitor's words: action labels by tool, state, decision, class and control words, and the
// description of one entry of the session's record.
import { DATE_STYLE, formatPtBr } from '../../../shared/utils';
import type { LedgerEntry } from '../../stores/desktop-session-types';

const DESKTOP_TOOLS: Array<[string, string, string]> = [
  ['window.list', 'computer__window_list', 'Listou as janelas'],
  ['screen.capture', 'computer__screen_capture', 'Leu a janela'],
  ['find_element', 'computer__find_element', 'Localizou elementos'],
  ['mouse.move', 'computer__mouse_move', 'Moveu o mouse'],
  ['mouse.click', 'computer__mouse_click', 'Clicou'],
  ['mouse.scroll', 'computer__mouse_scroll', 'Rolou a tela'],
  ['keyboard.type', 'computer__keyboard_type', 'Digitou texto'],
  ['keyboard.key', 'computer__keyboard_key', 'Acionou uma tecla'],
  ['window.focus', 'computer__window_focus', 'Focalizou a janela'],
  ['application.open', 'computer__application_open', 'Abriu um aplicativo'],
];

const ACTION_LABELS: Record<string, string> = {
  ...Object.fromEntries(DESKTOP_TOOLS.flatMap(([name, other, label]) => [[name, label], [other, label]])),
  computer__session_start: 'Pediu autorização',
  session_snapshot: 'Viu as janelas do computador',
  'session.decision': 'Decidiu sobre a sessão',
  'session.control': 'Usou um controle da sessão',
};

const LIVE_STATES: Record<string, string> = { ok: 'concluída', error: 'recusada pelo computador', refused: 'bloqueada pelo seu controle' };
const LEDGER_STATES: Record<string, string> = { started: 'em curso', ok: 'concluída', error: 'falhou', parked: 'aguardando decisão' };
const DECISIONS: Record<string, string> = { approved: 'aprovada', denied: 'recusada', expired: 'expirou sem resposta', cancelled: 'cancelada' };
const TOOL_CLASSES: Record<string, string> = { read: 'leitura', write_internal: 'ação', external_effect: 'ação' };
const CONTROLS: Record<string, string> = { pause: 'Pausou', resume: 'Retomou', takeover: 'Assumiu o controle', stop: 'Parou tudo' };

const own = (table: Record<string, string>, key: string | null | undefined): string | undefined =>
  typeof key === 'string' && Object.hasOwn(table, key) ? table[key] : undefined;

export const actionLabel = (tool: string): string => own(ACTION_LABELS, tool) ?? tool;
export const kindWord = (kind: string): string => (kind === 'action' ? 'ação' : 'leitura');
export const liveStateWord = (state: string): string => own(LIVE_STATES, state) ?? state;
export const ledgerStateWord = (state: string): string => own(LEDGER_STATES, state) ?? state;
export const decisionWord = (decision: string): string => own(DECISIONS, decision) ?? decision;
export const toolClassWord = (toolClass: string | null | undefined): string => own(TOOL_CLASSES, toolClass) ?? 'leitura';

export function entryDescription(entry: LedgerEntry): string {
  const parameters = entry.parameters ?? {};
  if (entry.tool === 'session.decision' && typeof parameters.approved === 'boolean') {
    const failed = entry.state === 'error';
    if (parameters.approved) return failed ? 'Tentou aprovar a sessão' : 'Aprovou a sessão';
    return failed ? 'Tentou recusar a sessão' : 'Recusou a sessão';
  }
  if (entry.tool === 'session.control' && typeof parameters.action === 'string') return own(CONTROLS, parameters.action) ?? actionLabel(entry.tool);
  return actionLabel(entry.tool);
}

/** Hours and minutes, two digits each; "—" for a missing or unreadable time. */
export function clockTime(value: string | null | undefined): string {
  if (typeof value !== 'string' || value === '') return '—';
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return '—';
  return formatPtBr(date, DATE_STYLE.hourMinute);
}

// The process lookup's result block and its error texts.
import type { ApiError, ProcessRecord } from '../shared/api';
import { formatCnj } from '../shared/utils/cnj';
import { formatIsoDate, poleText } from '../shared/utils/texts';
import { required, setText } from './elements';

export function lookupErrorText(error: ApiError): string {
  if (error.status === 422 || error.code === 'invalid_cnj') return 'Número CNJ inválido. Confira os 20 dígitos do processo.';
  if (error.status === 404 || error.code === 'process_not_found') return 'Processo não encontrado na fonte de dados.';
  if (error.status === 429 || error.code === 'provider_rate_limited')
    return 'Muitas consultas em sequência. Aguarde um momento e tente de novo.';
  if (error.status === 502 || error.code === 'provider_unavailable')
    return 'A fonte de processos está indisponível agora. Tente novamente mais tarde.';
  return 'Não foi possível consultar o processo. Verifique a API e a rede.';
}

function partyLine(party: ProcessRecord['parties'][number]): HTMLLIElement {
  const line = document.createElement('li');
  const name = document.createElement('strong');
  name.textContent = party.name;
  line.append(name);
  const details = [
    ...(party.document === null ? [] : [party.document]),
    ...party.roles.map((role) => `${role.label} (${poleText(role.pole)})`),
  ];
  if (details.length > 0) line.append(` — ${details.join(', ')}`);
  if (party.lawyers.length > 0) {
    const lawyers = document.createElement('span');
    lawyers.className = 'muted';
    lawyers.textContent = ` · Advogados: ${party.lawyers.join(', ')}`;
    line.append(lawyers);
  }
  return line;
}

function movementLine(movement: ProcessRecord['movements'][number]): HTMLLIElement {
  const line = document.createElement('li');
  const head = document.createElement('strong');
  head.textContent = `${formatIsoDate(movement.date)} — ${movement.type ?? 'Movimentação'}`;
  line.append(head);
  if (movement.content !== null) line.append(` ${movement.content}`);
  if (movement.sourceName !== null) {
    const source = document.createElement('span');
    source.className = 'muted';
    source.textContent = ` · Fonte: ${movement.sourceName}`;
    line.append(source);
  }
  return line;
}

/** Fills the result block, every field as plain text. */
export function showProcess(record: ProcessRecord): void {
  setText('process-cnj', formatCnj(record.cnj));
  setText('process-court', record.court);
  setText('process-unit', record.courtUnit);
  setText('process-state', record.state);
  setText('process-active', record.activePoleTitle);
  setText('process-passive', record.passivePoleTitle);
  setText('process-last', formatIsoDate(record.lastMovementDate));
  setText('process-count', record.movementCount === null ? null : String(record.movementCount));
  required('process-parties').replaceChildren(...record.parties.map(partyLine));
  required('process-movements').replaceChildren(...record.movements.map(movementLine));
  required('lookup-result').hidden = false;
}

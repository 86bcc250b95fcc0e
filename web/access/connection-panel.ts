// The panel that changes and tests the service address; it writes only to its own status line.
import { stripTrailingSlashes } from '../shared/service-address';
import type { AccessElements } from './elements';
import type { ConnectionPort } from './ports';

const RESTORED = 'Conexão restaurada para o padrão da instalação. Tente entrar.';

export function setUpConnectionPanel(elements: AccessElements, connection: ConnectionPort): void {
  const { connectionUrl: field, connectionTest: test, connectionStatus: status } = elements;
  const show = (text: string, error = false): void => {
    status.textContent = text;
    status.classList.toggle('is-error', error);
  };
  // Null (after the panel error) when nothing usable was typed.
  const typedAddress = (): string | null => {
    const value = stripTrailingSlashes(field.value.trim());
    if (value === '') {
      show('Informe o endereço da API.', true);
      return null;
    }
    return value;
  };

  const stored = connection.readOverride();
  if (stored !== null) field.value = stored;

  test.addEventListener('click', () => {
    const address = typedAddress();
    if (address === null) return;
    test.disabled = true;
    show('Testando…');
    void connection.probe(address).then((result) => {
      test.disabled = false;
      if (result.ok) show(`A API respondeu em ${result.latencyMs} ms. Salve para usar este endereço.`);
      else show(`Sem resposta da API: ${result.detail}`, true);
    });
  });

  elements.connectionSave.addEventListener('click', () => {
    const address = typedAddress();
    if (address === null) return;
    if (address === connection.buildTimeApiBaseUrl) {
      connection.writeOverride(null);
      show(RESTORED);
    } else {
      connection.writeOverride(address);
      show('Conexão salva. Tente entrar novamente.');
    }
  });

  elements.connectionReset.addEventListener('click', () => {
    connection.writeOverride(null);
    field.value = '';
    show(RESTORED);
  });
}

// The browser block: raising, registering and dropping the local bridge by hand.
import type { GateShell } from './ports';
import { setStatus } from './elements';
import { errorText } from './probes';

export const DEV_COMMAND = 'scripts/run-dev';

// A missing element only leaves the buttons without effect.
export function startBrowserBlock(shell: GateShell | null): void {
  const start = document.getElementById('bridge-start') as HTMLButtonElement | null;
  const register = document.getElementById('bridge-register') as HTMLButtonElement | null;
  const stop = document.getElementById('bridge-stop') as HTMLButtonElement | null;
  const status = document.getElementById('bridge-status');
  const gateStatus = document.getElementById('gate-status');
  if (!start || !register || !stop || !status) return;
  if (shell === null) {
    for (const button of [start, register, stop]) button.disabled = true;
    status.textContent = `A ponte com o navegador só existe dentro do shell de desktop (em desenvolvimento: ${DEV_COMMAND}).`;
    return;
  }
  start.addEventListener('click', () => {
    (shell.invoke('computer_browser_bridge_start') as Promise<{ status?: string; socket_path?: string } | null>).then(
      (answer) =>
        setStatus(
          status,
          `Ponte ${answer?.status === 'already_running' ? 'já estava' : 'sobe agora'} — socket: ${answer?.socket_path ?? ''}`,
        ),
      (error: unknown) => setStatus(status, `A ponte não subiu: ${errorText(error)}`, true),
    );
  });
  register.addEventListener('click', () => {
    (shell.invoke('computer_browser_register') as Promise<{ manifests?: unknown; extension_id?: string } | null>).then(
      (answer) => {
        if (gateStatus) setStatus(gateStatus, 'Host nativo registrado — agora carregue a extensão como unpacked.');
        const manifests = Array.isArray(answer?.manifests) ? answer.manifests.join(' · ') : '';
        setStatus(status, `Manifest escrito em: ${manifests} (id da extensão: ${answer?.extension_id ?? ''})`);
      },
      (error: unknown) => setStatus(status, `O registro falhou: ${errorText(error)}`, true),
    );
  });
  stop.addEventListener('click', () => {
    shell.invoke('computer_browser_bridge_stop').then(
      () => setStatus(status, 'Ponte derrubada — as ferramentas do desktop seguem vivas.'),
      (error: unknown) => setStatus(status, `Não foi possível derrubar a ponte: ${errorText(error)}`, true),
    );
  });
}

// The two ways the access page learns of a newer program: the shell's signed self-update
// and the service's "/version" answer. Both only inside the desktop shell.
import { compareVersions } from '../shared/config';
import type { ShellPort, StatusWriter, VersionPort } from './ports';

export interface UpdateCardDeps {
  document: Document;
  desktop: boolean;
  shell: ShellPort;
  versions: VersionPort;
  showStatus: StatusWriter;
}

export interface UpdateChecks {
  checkShellUpdate(): Promise<void>;
  checkServiceVersion(): Promise<void>;
}

const NOTES_LIMIT = 200;

interface CardElements {
  card: HTMLElement;
  detail: HTMLElement;
  button: HTMLButtonElement;
}

export function createUpdateChecks(deps: UpdateCardDeps): UpdateChecks {
  const { shell, versions, showStatus } = deps;
  // One action behind the button: when both checks find something, the signed
  // self-update replaces the browser download, so the card makes a single offer.
  let action: (() => Promise<void>) | null = null;
  let clickAttached = false;
  // The service's browser download, kept even while the signed install is offered: when the
  // install fails (a program the user cannot replace, in /usr), the card falls back to it.
  let browserOffer: { detail: string; run: () => Promise<void> } | null = null;

  const cardElements = (): CardElements | null => {
    if (!deps.desktop) return null;
    const card = deps.document.getElementById('update-card');
    const detail = deps.document.getElementById('update-detail');
    const button = deps.document.getElementById('update-install') as HTMLButtonElement | null;
    return card && detail && button ? { card, detail, button } : null;
  };

  const offer = (elements: CardElements, detail: string, buttonText: string, run: () => Promise<void>): void => {
    elements.detail.textContent = detail;
    elements.button.textContent = buttonText;
    elements.button.disabled = false;
    action = run;
    elements.card.hidden = false;
    if (!clickAttached) {
      clickAttached = true;
      elements.button.addEventListener('click', () => void action?.());
    }
  };

  async function checkShellUpdate(): Promise<void> {
    const elements = cardElements();
    if (elements === null) return;
    let update;
    try {
      update = await shell.checkUpdate();
    } catch (error) {
      console.error('update check failed', error);
      return;
    }
    if (update === null || update === undefined) return;
    const notes = typeof update.body === 'string' ? update.body : '';
    const detail =
      notes !== '' ? `Versão ${update.version} — ${notes.slice(0, NOTES_LIMIT)}` : `Versão ${update.version}.`;
    const { button } = elements;
    offer(elements, detail, 'Atualizar e reiniciar', async () => {
      button.disabled = true;
      showStatus('Baixando a atualização…');
      try {
        await shell.downloadAndInstall();
        await shell.restart();
      } catch (error) {
        button.disabled = false;
        showStatus('A atualização falhou. Baixe o instalador do release.', true);
        console.error('update installation failed', error);
        if (browserOffer !== null) offer(elements, browserOffer.detail, 'Baixar no navegador', browserOffer.run);
      }
    });
  }

  async function checkServiceVersion(): Promise<void> {
    const elements = cardElements();
    if (elements === null) return;
    let running: string;
    try {
      running = (await shell.appVersion()).trim();
    } catch (error) {
      console.error('app version unavailable', error);
      return;
    }
    versions.storeAppVersion(running);
    const info = await versions.fetchServiceVersion();
    if (info === null || compareVersions(running, info.latestVersion) >= 0) return;
    const unsupported = compareVersions(running, info.minVersion) < 0;
    const detail = unsupported
      ? `A sua versão (${running}) não é mais compatível. Baixe a ${info.latestVersion} para continuar usando o Norvalesk.`
      : `Versão ${info.latestVersion} disponível. A atualização automática não respondeu — baixe pelo navegador se preferir.`;
    browserOffer = {
      detail,
      run: async () => {
        try {
          await shell.invoke('open_external', { url: info.downloadUrl });
        } catch (error) {
          console.error('open_external failed', error);
          showStatus('Não foi possível abrir o navegador. O endereço está no painel de conexão abaixo.', true);
        }
      },
    };
    if (!elements.card.hidden) return;
    offer(elements, detail, 'Baixar no navegador', browserOffer.run);
  }

  return { checkShellUpdate, checkServiceVersion };
}

// "Versão 0.2.33 · build 1a2b3c4" under the form, inside the desktop shell only.
import type { AccessElements } from './elements';
import type { ShellPort } from './ports';

export async function fillVersionLine(
  elements: AccessElements,
  shell: ShellPort,
  desktop: boolean,
  buildRevision: string,
): Promise<void> {
  if (!desktop) return;
  let version: string;
  try {
    version = await shell.appVersion();
  } catch (error) {
    console.error('app version unavailable', error);
    return;
  }
  const revision = buildRevision.trim().slice(0, 7);
  elements.buildLabel.textContent = revision === '' ? `Versão ${version}` : `Versão ${version} · build ${revision}`;
  elements.buildLabel.hidden = false;
}

// What the wizard shows when the session cannot be restored: the failure and the way back to the
// sign-in page, instead of an empty page with no way out.
export const RESTORE_FAILURE_TEXTS = {
  title: 'Não foi possível retomar a sua sessão.',
  detail: 'Entre de novo para continuar a configuração inicial.',
  back: 'Voltar para o login',
} as const;

export function showRestoreFailure(doc: Document, navigate: (url: string) => void): void {
  const title = doc.createElement('h1');
  title.textContent = RESTORE_FAILURE_TEXTS.title;
  const detail = doc.createElement('p');
  detail.textContent = RESTORE_FAILURE_TEXTS.detail;
  const back = doc.createElement('button');
  back.type = 'button';
  back.className = 'button-primary';
  back.textContent = RESTORE_FAILURE_TEXTS.back;
  back.addEventListener('click', () => navigate('login.html'));
  const actions = doc.createElement('p');
  actions.className = 'restore-failure-actions';
  actions.append(back);
  const shell = doc.createElement('main');
  shell.className = 'access-shell';
  shell.setAttribute('role', 'alert');
  shell.append(title, detail, actions);
  (doc.getElementById('onboarding-root') ?? doc.body).replaceChildren(shell);
  back.focus();
}

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import ONBOARDING_HTML from '../onboarding.html?raw';
import type { SessionState } from '../shared/session';
import { initialsOf, learningBanner, previewText, toggle } from './answers';
import { startWizardPage, type WizardDeps } from './wizard-page';

const USER: SessionState = { kind: 'dev', subject: 'dev-user', email: 'ana@escritorio.com.br' };

function loadPage(): void {
  const parsed = new DOMParser().parseFromString(ONBOARDING_HTML, 'text/html');
  document.body.replaceWith(document.importNode(parsed.body, true));
}

async function start(state: SessionState | null = USER) {
  return startRestoring(async () => state);
}

async function startRestoring(restore: () => Promise<SessionState | null>) {
  loadPage();
  const deps: WizardDeps = {
    document,
    session: { restore: vi.fn(restore), emailInitials: () => 'AN' },
    navigate: vi.fn(),
    objectUrl: () => 'blob:photo',
    scrollTop: vi.fn(),
  };
  const wizard = await startWizardPage(deps);
  return { deps, wizard };
}

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const text = (selector: string) => $(selector).textContent;
const type = (selector: string, value: string) => {
  const input = $<HTMLInputElement>(selector);
  input.value = value;
  input.dispatchEvent(new Event(input.tagName === 'SELECT' ? 'change' : 'input'));
};
const press = (container: string, value: string) => $(`${container} [data-value="${value}"]`).click();
const next = () => $('#wizard-next').click();

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('wizard rules', () => {
  it.each([
    ['Ana', 'A'],
    ['  maria   da silva ', 'MS'],
    ['', 'XY'],
    ['   ', 'XY'],
  ])('initials of "%s" are %s', (name, expected) => {
    expect(initialsOf(name, 'XY')).toBe(expected);
  });

  it('toggles keep selection order and each value once', () => {
    expect(toggle(toggle(toggle(['a'], 'b'), 'a'), 'a')).toEqual(['b', 'a']);
  });

  it.each([
    [[], [], ''],
    [['analisar', 'redigir'], ['Civil'], 'Seu início será preparado para analisar processos e redigir documentos, priorizando Civil.'],
    [['organizar', 'revisar', 'analisar'], ['Penal', 'Civil', 'Contratos'], 'Seu início será preparado para organizar informações e revisar documentos, priorizando Penal e Civil.'],
    [['audiencias'], [], 'Seu início será preparado para preparar audiências.'],
  ])('learning banner for goals %j and areas %j', (goals, areas, expected) => {
    expect(learningBanner({ goals, areas }).map((part) => part.text).join('')).toBe(expected);
  });

  it('marks the goals and areas in bold', () => {
    const bold = learningBanner({ goals: ['analisar'], areas: ['Civil'] }).filter((p) => p.bold).map((p) => p.text);
    expect(bold).toEqual(['analisar processos', 'Civil']);
  });

  it.each([
    [{ responseDetail: 'equilibradas', responseStyle: 'tecnico', alwaysShowSources: true }, 'Vou responder de forma equilibrada, com linguagem técnica e fontes verificáveis sempre que disponíveis.'],
    [{ responseDetail: 'equilibradas', responseStyle: 'tecnico', alwaysShowSources: false }, 'Vou responder de forma equilibrada, com linguagem técnica.'],
    [{ responseDetail: 'concisas', responseStyle: 'academico', alwaysShowSources: false }, 'Vou responder de forma concisa, com linguagem acadêmica.'],
  ])('preview %#', (answers, expected) => {
    expect(previewText(answers)).toBe(expected);
  });
});

describe('wizard page', () => {
  it.each([
    ['signed out', null, {}, 'login.html'],
    ['already completed', USER, { 'norvalesk.onboarding.completed.dev-user': '1' }, 'index.html'],
  ])('leaves when %s', async (_n, state, storage, target) => {
    for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
    const { deps, wizard } = await start(state);
    expect(wizard).toBeNull();
    expect(deps.navigate).toHaveBeenCalledWith(target);
  });

  it('a failing restore shows the failure and a way back to the sign-in page', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { deps, wizard } = await startRestoring(async () => Promise.reject(new Error('auth/network-request-failed')));
    expect(wizard).toBeNull();
    expect(log).toHaveBeenCalledWith('session restore failed', expect.any(Error));
    const alert = $('[role="alert"]');
    expect(alert.querySelector('h1')?.textContent).toBe('Não foi possível retomar a sua sessão.');
    expect(alert.textContent).toContain('Entre de novo para continuar a configuração inicial.');
    expect(deps.navigate).not.toHaveBeenCalled();
    const back = [...alert.querySelectorAll('button')].find((button) => button.textContent === 'Voltar para o login')!;
    expect(document.activeElement).toBe(back);
    back.click();
    expect(deps.navigate).toHaveBeenCalledExactlyOnceWith('login.html');
  });

  it('renders step 1 with the session e-mail and the frame texts', async () => {
    await start();
    expect(text('#wizard-progress-label')).toBe('Etapa 1 de 6');
    expect(text('#wizard-progress-title')).toBe('Identificação');
    expect($('#wizard-back').hidden).toBe(true);
    expect(text('#wizard-next-label')).toBe('Continuar');
    expect(text('#wizard-hint')).toBe('Leva cerca de 2 minutos');
    expect($<HTMLInputElement>('#wizard-email').value).toBe('ana@escritorio.com.br');
    expect($('#wizard-progress-bar').style.width).toMatch(/^16\.66/);
  });

  it('recomputes the avatar from the full name, else the professional name, else the fallback', async () => {
    await start();
    type('#wizard-professional-name', 'Dra. Helena');
    expect(text('#wizard-avatar')).toBe('DH');
    type('#wizard-full-name', 'maria da silva');
    expect(text('#wizard-avatar')).toBe('MS');
    type('#wizard-full-name', '');
    type('#wizard-professional-name', '');
    expect(text('#wizard-avatar')).toBe('AN');
  });

  it.each([
    [5 * 1024 * 1024, false],
    [5 * 1024 * 1024 + 1, true],
  ])('a photo of %i bytes is refused: %s', async (size, refused) => {
    await start();
    const input = $<HTMLInputElement>('#wizard-photo');
    const file = new File(['x'], 'a.png', { type: 'image/png' });
    Object.defineProperty(file, 'size', { value: size });
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    input.dispatchEvent(new Event('change'));
    expect(text('#wizard-status')).toBe(refused ? 'A foto precisa ter até 5 MB.' : 'A foto fica neste dispositivo por enquanto — o envio chega em uma próxima atualização.');
    expect($('#wizard-status').classList.contains('is-error')).toBe(refused);
    expect($('#wizard-avatar').style.backgroundImage.includes('blob:photo')).toBe(!refused);
  });

  it.each([
    ['no name', '', 'a@b', 'Diga como você quer ser chamado.'],
    ['no @', 'Ana', 'ana', 'Confirme o seu e-mail profissional.'],
    ['blank e-mail', 'Ana', '  ', 'Confirme o seu e-mail profissional.'],
  ])('step 1 refuses %s', async (_n, name, mail, message) => {
    await start();
    type('#wizard-full-name', name);
    type('#wizard-email', mail);
    next();
    expect(text('#wizard-status')).toBe(message);
    expect(text('#wizard-progress-label')).toBe('Etapa 1 de 6');
  });

  it('clears a status message after 4 s unless replaced', async () => {
    vi.useFakeTimers();
    await start();
    next();
    vi.advanceTimersByTime(3000);
    type('#wizard-email', 'x');
    type('#wizard-full-name', 'Ana');
    next();
    vi.advanceTimersByTime(1500);
    expect(text('#wizard-status')).toBe('Confirme o seu e-mail profissional.');
    vi.advanceTimersByTime(2600);
    expect(text('#wizard-status')).toBe('');
  });

  it('runs all six steps and stores the answers', async () => {
    const { deps } = await start();
    type('#wizard-full-name', '  Ana Prado ');
    next();
    expect(text('#wizard-progress-label')).toBe('Etapa 2 de 6');
    type('#wizard-oab-number', ' 123 ');
    expect($('#wizard-oab-preview').hidden).toBe(true);
    next();
    expect(text('#wizard-status')).toBe('A identificação profissional é obrigatória: informe o número da OAB e a UF.');
    type('#wizard-oab-uf', 'SP');
    expect(text('#wizard-oab-preview-text')).toBe('OAB: 123 / SP');
    press('#wizard-areas', 'Civil');
    press('#wizard-areas', 'Penal');
    press('#wizard-areas', 'Civil');
    expect(text('#wizard-area-count')).toBe('1 selecionadas');
    press('#wizard-courts', 'STJ');
    next();
    next();
    expect(text('#wizard-status')).toBe('Escolha como você trabalha hoje.');
    press('#wizard-workspaces', 'firma');
    expect($('#wizard-org').hidden).toBe(false);
    type('#wizard-org-name', ' Prado Adv ');
    expect(text('#wizard-org-avatar')).toBe('PA');
    press('#wizard-workspaces', 'solo');
    expect($('#wizard-org').hidden).toBe(true);
    next();
    expect($('#wizard-learning').hidden).toBe(true);
    press('#wizard-goals', 'redigir');
    expect(text('#wizard-learning-text')).toBe('Seu início será preparado para redigir documentos, priorizando Penal.');
    next();
    $('#wizard-sources').click();
    press('#wizard-details', 'detalhadas');
    expect(text('#wizard-preview-text')).toBe('Vou responder de forma detalhada, com linguagem técnica.');
    next();
    expect(text('#wizard-next-label')).toBe('Entrar no Norvalesk');
    expect(text('#wizard-hint')).toBe('Você pode configurar tudo isso depois.');
    document.querySelectorAll<HTMLButtonElement>('#wizard-integrations button')[1]!.click();
    expect(text('#wizard-status')).toBe('Google Workspace chega em uma próxima atualização do piloto — nada é obrigatório aqui.');
    next();
    expect(deps.navigate).toHaveBeenCalledWith('index.html');
    expect(localStorage.getItem('norvalesk.onboarding.completed.dev-user')).toBe('1');
    expect(localStorage.getItem('norvalesk.onboarding.answers.dev-user')).toBe(JSON.stringify({
      fullName: 'Ana Prado', email: 'ana@escritorio.com.br', professionalName: '', oab: { number: '123', uf: 'SP' },
      areas: ['Penal'], courts: ['STJ'], workspace: 'solo', organizationName: 'Prado Adv', organizationRole: 'Advogado',
      goals: ['redigir'], responseDetail: 'detalhadas', responseStyle: 'tecnico', alwaysShowSources: false,
    }));
  });

  it('going back keeps the answers and a changed name is stored when step 1 is passed again', async () => {
    const { wizard } = await start();
    type('#wizard-full-name', 'Ana');
    next();
    type('#wizard-oab-number', '1');
    type('#wizard-oab-uf', 'RJ');
    next();
    $('#wizard-back').click();
    $('#wizard-back').click();
    $('#wizard-back').click();
    expect(wizard!.step()).toBe(1);
    type('#wizard-full-name', 'Bia');
    next();
    expect(wizard!.answers.fullName).toBe('Bia');
  });
});

// The first-run wizard: six steps whose answers stay in this machine's storage, per account.
import { hasCompletedOnboarding, ONBOARDING_ANSWERS_PREFIX, ONBOARDING_COMPLETED_PREFIX } from '../access/onboarding-keys';
import type { SessionState } from '../shared/session';
import {
  AREAS, COURTS, DETAILS, GOALS, INTEGRATIONS, PHOTO_LIMIT_BYTES, ROLES, STATES, STEPS, STYLES, WORKSPACES,
  initialAnswers, initialsOf, learningBanner, oabPreview, previewText, toggle, validateStep,
  type Choice, type OnboardingAnswers,
} from './answers';
import { showRestoreFailure } from './restore-failure';

export interface WizardDeps {
  document: Document;
  session: { restore(): Promise<SessionState | null>; emailInitials(): string };
  navigate(url: string): void;
  objectUrl(file: File): string;
  scrollTop(): void;
}

const STATUS_CLEAR_MS = 4000;
const AVATAR_PLACEHOLDER = 'NV';
const ORG_FALLBACK = 'ES';

type Child = Node | string;

function el(doc: Document, tag: string, attrs: Record<string, string> = {}, ...children: Child[]): HTMLElement {
  const node = doc.createElement(tag);
  for (const [name, value] of Object.entries(attrs)) {
    if (name === 'class') node.className = value;
    else node.setAttribute(name, value);
  }
  node.append(...children);
  return node;
}

/** A running wizard; `step` and `answers` are exposed for tests of the page logic. */
export interface Wizard {
  readonly answers: OnboardingAnswers;
  step(): number;
}

/** Restores the session, leaves when there is none or the account is done, else shows step 1. */
export async function startWizardPage(deps: WizardDeps): Promise<Wizard | null> {
  let state: SessionState | null;
  try {
    state = await deps.session.restore();
  } catch (error) {
    console.error('session restore failed', error);
    showRestoreFailure(deps.document, deps.navigate);
    return null;
  }
  if (state === null) {
    deps.navigate('login.html');
    return null;
  }
  const accountId = state.subject;
  if (hasCompletedOnboarding(accountId)) {
    deps.navigate('index.html');
    return null;
  }
  return buildWizard(deps, accountId, state.email ?? '');
}

function buildWizard(deps: WizardDeps, accountId: string, sessionEmail: string): Wizard {
  const doc = deps.document;
  const answers = initialAnswers();
  let step = 1;
  const h = (tag: string, attrs: Record<string, string> = {}, ...children: Child[]) => el(doc, tag, attrs, ...children);
  const button = (label: string, attrs: Record<string, string> = {}, ...extra: Child[]) =>
    h('button', { type: 'button', ...attrs }, ...extra, label) as HTMLButtonElement;

  // Status line: the latest message wins and clears itself unless replaced meanwhile.
  const status = h('p', { id: 'wizard-status', class: 'wizard-status', role: 'status', 'aria-live': 'polite' });
  let statusSerial = 0;
  const say = (message: string, kind: 'error' | 'info' = 'info') => {
    const serial = ++statusSerial;
    status.textContent = message;
    status.classList.toggle('is-error', kind === 'error');
    if (message !== '') {
      setTimeout(() => {
        if (serial === statusSerial) status.textContent = '';
      }, STATUS_CLEAR_MS);
    }
  };

  // Single- and multi-choice cards share one look: aria-pressed marks the chosen ones.
  const choiceCard = (choice: Choice, onPress: () => void) => {
    const card = button('', { class: 'wizard-choice', 'data-value': choice.value, 'aria-pressed': 'false' });
    if (choice.glyph) card.append(h('span', { class: 'wizard-glyph', 'aria-hidden': 'true' }, choice.glyph));
    card.append(h('strong', {}, choice.title));
    if (choice.subtitle !== '') card.append(h('span', { class: 'wizard-sub' }, choice.subtitle));
    card.addEventListener('click', onPress);
    return card;
  };
  const markPressed = (cards: HTMLElement[], chosen: (value: string) => boolean) => {
    for (const card of cards) card.setAttribute('aria-pressed', String(chosen(card.dataset.value ?? '')));
  };
  const field = (label: string, tag: string, input: HTMLElement) =>
    h('label', { class: 'field' }, h('span', {}, label, ...(tag === '' ? [] : [' ', h('em', { class: 'wizard-tag' }, tag)])), input);
  const stepHeader = (index: number) =>
    h('header', { class: 'wizard-step-head' },
      h('p', { class: 'wizard-eyebrow' }, h('span', { class: 'wizard-glyph', 'aria-hidden': 'true' }, STEPS[index]!.glyph), STEPS[index]!.eyebrow),
      h('h2', {}, STEPS[index]!.heading),
      h('p', { class: 'wizard-lead' }, STEPS[index]!.lead));
  const note = (glyph: string, text: string) => h('p', { class: 'wizard-note' }, h('span', { 'aria-hidden': 'true' }, glyph), ' ', text);

  // Step 1
  const avatar = h('div', { id: 'wizard-avatar', class: 'wizard-avatar' }, AVATAR_PLACEHOLDER);
  const photo = h('input', { id: 'wizard-photo', type: 'file', accept: 'image/png,image/jpeg', class: 'wizard-file' }) as HTMLInputElement;
  const fullName = h('input', { id: 'wizard-full-name', type: 'text', placeholder: 'Como você quer ser chamado?', autocomplete: 'name' }) as HTMLInputElement;
  const email = h('input', { id: 'wizard-email', type: 'email', placeholder: 'voce@escritorio.com.br', autocomplete: 'email' }) as HTMLInputElement;
  const professionalName = h('input', { id: 'wizard-professional-name', type: 'text', placeholder: 'Ex.: Dra. Helena Prado' }) as HTMLInputElement;
  email.value = sessionEmail;
  let photoShown = false;
  const refreshAvatar = () => {
    if (photoShown) return;
    const name = fullName.value.trim() !== '' ? fullName.value : professionalName.value;
    avatar.textContent = initialsOf(name, deps.session.emailInitials());
  };
  fullName.addEventListener('input', refreshAvatar);
  professionalName.addEventListener('input', refreshAvatar);
  photo.addEventListener('change', () => {
    const file = photo.files?.[0];
    if (!file) return;
    if (file.size > PHOTO_LIMIT_BYTES) {
      say('A foto precisa ter até 5 MB.', 'error');
      photo.value = '';
      return;
    }
    photoShown = true;
    avatar.style.backgroundImage = `url("${deps.objectUrl(file)}")`;
    avatar.textContent = '';
    say('A foto fica neste dispositivo por enquanto — o envio chega em uma próxima atualização.');
  });
  const view1 = h('section', { class: 'wizard-view', 'data-step': '1' }, stepHeader(0),
    h('div', { class: 'wizard-card' },
      h('div', { class: 'wizard-photo-row' }, avatar,
        h('label', { class: 'button-quiet wizard-photo-button' }, h('span', { 'aria-hidden': 'true' }, '⤒'), ' Adicionar foto', photo),
        h('span', { class: 'wizard-sub' }, 'JPG ou PNG · até 5 MB')),
      field('Nome completo', 'Obrigatório', fullName),
      field('E-mail profissional', 'Obrigatório', email),
      field('Nome profissional', 'Opcional', professionalName)),
    note('◎', 'Seus dados cadastrais não são usados para treinar modelos públicos.'));

  // Step 2
  const oabNumber = h('input', { id: 'wizard-oab-number', type: 'text', inputmode: 'numeric', placeholder: '123.456' }) as HTMLInputElement;
  const oabUf = h('select', { id: 'wizard-oab-uf' }, h('option', { value: '' }, '—'), ...STATES.map((uf) => h('option', { value: uf }, uf))) as HTMLSelectElement;
  const oabShown = h('strong', { id: 'wizard-oab-preview-text' });
  const oabBox = h('div', { id: 'wizard-oab-preview', class: 'wizard-preview', hidden: '' }, h('span', {}, 'Sua identificação'), oabShown);
  const refreshOab = () => {
    const preview = oabPreview(oabNumber.value, oabUf.value);
    oabBox.hidden = preview === null;
    oabShown.textContent = preview ?? '';
  };
  oabNumber.addEventListener('input', refreshOab);
  oabUf.addEventListener('change', refreshOab);
  const areaCount = h('span', { id: 'wizard-area-count', class: 'wizard-badge' }, '0 selecionadas');
  const areaChips = AREAS.map((area) => choiceCard({ value: area, title: area, subtitle: '' }, () => {
    answers.areas = toggle(answers.areas, area);
    areaCount.textContent = `${answers.areas.length} selecionadas`;
    markPressed(areaChips, (value) => answers.areas.includes(value));
    refreshLearning();
  }));
  const courtChips = COURTS.map((court) => choiceCard({ value: court, title: court, subtitle: '' }, () => {
    answers.courts = toggle(answers.courts, court);
    markPressed(courtChips, (value) => answers.courts.includes(value));
  }));
  for (const chip of [...areaChips, ...courtChips]) chip.classList.add('wizard-chip');
  const view2 = h('section', { class: 'wizard-view', 'data-step': '2' }, stepHeader(1),
    h('div', { class: 'wizard-card' },
      h('div', { class: 'wizard-card-head' }, h('h3', {}, 'Identificação profissional'), h('span', { class: 'wizard-badge' }, 'Obrigatória para advogado')),
      h('p', { class: 'wizard-sub' }, 'A Ilvara normaliza e valida os dados posteriormente.'),
      h('div', { class: 'wizard-row' }, field('Número da OAB', '', oabNumber), field('UF', '', oabUf)),
      oabBox),
    h('div', { class: 'wizard-card' },
      h('div', { class: 'wizard-card-head' }, h('h3', {}, 'Áreas do Direito'), areaCount),
      h('p', { class: 'wizard-sub' }, 'Selecione as que mais representam sua rotina.'),
      h('div', { class: 'wizard-chips', id: 'wizard-areas' }, ...areaChips)),
    h('div', { class: 'wizard-card' },
      h('h3', {}, 'Tribunais principais'),
      h('p', { class: 'wizard-sub' }, 'Isso melhora buscas, alertas e consultas processuais.'),
      h('div', { class: 'wizard-chips', id: 'wizard-courts' }, ...courtChips)));

  // Step 3
  const orgName = h('input', { id: 'wizard-org-name', type: 'text', placeholder: 'Ex.: Prado & Lima Advogados' }) as HTMLInputElement;
  const orgRole = h('select', { id: 'wizard-org-role' }, ...ROLES.map((role) => h('option', { value: role }, role))) as HTMLSelectElement;
  const orgAvatar = h('div', { id: 'wizard-org-avatar', class: 'wizard-avatar is-small' }, ORG_FALLBACK);
  orgName.addEventListener('input', () => (orgAvatar.textContent = initialsOf(orgName.value, ORG_FALLBACK)));
  const orgBlock = h('div', { id: 'wizard-org', class: 'wizard-card', hidden: '' },
    h('div', { class: 'wizard-photo-row' }, orgAvatar,
      h('div', {}, h('h3', {}, 'Seu escritório ou organização'), h('p', { class: 'wizard-sub' }, 'Você poderá convidar outras pessoas depois.'))),
    field('Nome do escritório', '', orgName),
    field('Seu cargo ou função', '', orgRole));
  const workspaceCards = WORKSPACES.map((choice) => choiceCard(choice, () => {
    answers.workspace = choice.value;
    markPressed(workspaceCards, (value) => value === answers.workspace);
    orgBlock.hidden = answers.workspace !== 'firma' && answers.workspace !== 'departamento';
  }));
  const view3 = h('section', { class: 'wizard-view', 'data-step': '3' }, stepHeader(2),
    h('div', { class: 'wizard-grid', id: 'wizard-workspaces' }, ...workspaceCards), orgBlock);

  // Step 4
  const learningText = h('p', { id: 'wizard-learning-text' });
  const learning = h('div', { id: 'wizard-learning', class: 'wizard-banner', hidden: '' },
    h('span', { class: 'wizard-glyph', 'aria-hidden': 'true' }, '✦'), h('div', {}, h('strong', {}, 'A Ilvara está aprendendo'), learningText));
  function refreshLearning(): void {
    const parts = learningBanner(answers);
    learning.hidden = parts.length === 0;
    learningText.replaceChildren(...parts.map((part) => (part.bold ? h('strong', {}, part.text) : doc.createTextNode(part.text))));
  }
  const goalCards = GOALS.map((choice) => choiceCard(choice, () => {
    answers.goals = toggle(answers.goals, choice.value);
    markPressed(goalCards, (value) => answers.goals.includes(value));
    refreshLearning();
  }));
  const view4 = h('section', { class: 'wizard-view', 'data-step': '4' }, stepHeader(3),
    h('div', { class: 'wizard-grid', id: 'wizard-goals' }, ...goalCards), learning);

  // Step 5
  const previewLine = h('p', { id: 'wizard-preview-text' });
  const refreshPreview = () => (previewLine.textContent = previewText(answers));
  const detailCards: HTMLElement[] = DETAILS.map((choice) => choiceCard(choice, () => {
    answers.responseDetail = choice.value;
    markPressed(detailCards, (value) => value === answers.responseDetail);
    refreshPreview();
  }));
  const styleCards: HTMLElement[] = STYLES.map((choice) => choiceCard(choice, () => {
    answers.responseStyle = choice.value;
    markPressed(styleCards, (value) => value === answers.responseStyle);
    refreshPreview();
  }));
  markPressed(detailCards, (value) => value === answers.responseDetail);
  markPressed(styleCards, (value) => value === answers.responseStyle);
  const sources = h('button', { id: 'wizard-sources', type: 'button', role: 'switch', 'aria-checked': 'true', class: 'wizard-switch' },
    h('span', {}, h('strong', {}, 'Mostrar fontes sempre que disponíveis'), h('span', { class: 'wizard-sub' }, 'Documentos, movimentações, legislação e jurisprudência.')));
  sources.addEventListener('click', () => {
    answers.alwaysShowSources = !answers.alwaysShowSources;
    sources.setAttribute('aria-checked', String(answers.alwaysShowSources));
    refreshPreview();
  });
  refreshPreview();
  const view5 = h('section', { class: 'wizard-view', 'data-step': '5' }, stepHeader(4),
    h('h3', {}, 'Nível de detalhamento'), h('p', { class: 'wizard-sub' }, 'Define a profundidade padrão das respostas.'),
    h('div', { class: 'wizard-grid is-three', id: 'wizard-details' }, ...detailCards),
    h('h3', {}, 'Estilo de comunicação'), h('p', { class: 'wizard-sub' }, 'Adapta vocabulário e estrutura da resposta.'),
    h('div', { class: 'wizard-grid is-three', id: 'wizard-styles' }, ...styleCards),
    sources,
    h('div', { class: 'wizard-banner' }, h('span', { class: 'wizard-glyph', 'aria-hidden': 'true' }, '✦'),
      h('div', {}, h('strong', {}, 'Prévia da sua Ilvara'), previewLine)));

  // Step 6: the integrations are announced only.
  const view6 = h('section', { class: 'wizard-view', 'data-step': '6' }, stepHeader(5),
    h('div', { class: 'wizard-card', id: 'wizard-integrations' }, ...INTEGRATIONS.map((item) => {
      const connect = button(item.button, { class: 'button-quiet' });
      connect.addEventListener('click', () =>
        say(`${item.title || 'A integração'} chega em uma próxima atualização do piloto — nada é obrigatório aqui.`));
      return h('div', { class: 'wizard-integration' },
        h('div', {}, h('strong', {}, item.title), h('span', { class: 'wizard-sub' }, item.subtitle)),
        h('span', { class: 'wizard-badge' }, item.badge), connect);
    })),
    h('div', { class: 'wizard-banner' }, h('span', { class: 'wizard-glyph', 'aria-hidden': 'true' }, '◎'),
      h('div', {}, h('strong', {}, 'Conexão segura e sob seu controle'),
        h('p', {}, 'A Ilvara nunca solicitará senha, PIN ou chave privada do seu certificado nesta etapa.'),
        h('p', {}, 'Certificados digitais são configurados em um fluxo específico e protegido.'))));

  const views = [view1, view2, view3, view4, view5, view6];

  // Frame: sidebar, progress header, footer.
  const sideItems = STEPS.map((info, index) =>
    h('li', { class: 'wizard-side-step' }, h('span', { class: 'wizard-side-number' }, String(index + 1)),
      h('span', {}, h('strong', {}, info.title), h('span', { class: 'wizard-sub' }, info.subtitle))));
  const sidebar = h('aside', { class: 'wizard-side' },
    h('div', { class: 'wizard-brand' }, h('span', { class: 'wizard-mark', 'aria-hidden': 'true' }, '✦'),
      h('span', {}, h('strong', {}, 'Norvalesk'), h('span', { class: 'wizard-sub' }, 'Legal Intelligence'))),
    h('p', { class: 'wizard-eyebrow' }, 'Configuração inicial'),
    h('h1', {}, 'Seu espaço jurídico, do seu jeito.'),
    h('p', { class: 'wizard-lead' }, 'A Ilvara aprende só o necessário para tornar cada resposta mais relevante.'),
    h('ol', { class: 'wizard-side-steps' }, ...sideItems),
    h('div', { class: 'wizard-privacy' }, h('strong', {}, 'Privacidade por arquitetura'),
      h('p', {}, 'A Ilvara nunca solicita senha, PIN ou chave privada do seu certificado.')));
  const progressLabel = h('span', { id: 'wizard-progress-label' });
  const progressTitle = h('strong', { id: 'wizard-progress-title' });
  const bar = h('div', { id: 'wizard-progress-bar', class: 'wizard-bar-fill' });
  const back = button('Voltar', { id: 'wizard-back', class: 'button-quiet' }, h('span', { 'aria-hidden': 'true' }, '←'), ' ');
  const hint = h('span', { id: 'wizard-hint', class: 'wizard-sub' });
  const nextLabel = h('span', { id: 'wizard-next-label' });
  const next = button('', { id: 'wizard-next', class: 'button-primary' }, nextLabel, ' ', h('span', { 'aria-hidden': 'true' }, '→'));
  const mainColumn = h('main', { class: 'wizard-main' },
    h('header', { class: 'wizard-progress' }, h('div', {}, progressLabel, ' ', progressTitle), h('div', { class: 'wizard-bar' }, bar)),
    status, ...views,
    h('footer', { class: 'wizard-footer' }, back, hint, next));

  const render = () => {
    views.forEach((view, index) => (view.hidden = index + 1 !== step));
    views[step - 1]!.scrollTop = 0;
    sideItems.forEach((item, index) => {
      item.classList.toggle('is-active', index + 1 === step);
      item.classList.toggle('is-done', index + 1 < step);
      if (index + 1 === step) item.setAttribute('aria-current', 'step');
      else item.removeAttribute('aria-current');
    });
    progressLabel.textContent = `Etapa ${step} de 6`;
    progressTitle.textContent = STEPS[step - 1]!.title;
    bar.style.width = `${(step / 6) * 100}%`;
    back.hidden = step === 1;
    nextLabel.textContent = step === 6 ? 'Entrar no Norvalesk' : 'Continuar';
    hint.textContent = step === 6 ? 'Você pode configurar tudo isso depois.' : 'Leva cerca de 2 minutos';
    deps.scrollTop();
  };

  const finish = () => {
    localStorage.setItem(ONBOARDING_ANSWERS_PREFIX + accountId, JSON.stringify(answers));
    localStorage.setItem(ONBOARDING_COMPLETED_PREFIX + accountId, '1');
    say('Tudo pronto. Abrindo o Norvalesk…');
    deps.navigate('index.html');
  };

  back.addEventListener('click', () => {
    step = Math.max(1, step - 1);
    render();
  });
  next.addEventListener('click', () => {
    const failure = validateStep(step, {
      fullName: fullName.value,
      email: email.value,
      professionalName: professionalName.value,
      oabNumber: oabNumber.value,
      oabUf: oabUf.value,
      organizationName: orgName.value,
      organizationRole: orgRole.value,
    }, answers);
    if (failure !== null) {
      say(failure, 'error');
      return;
    }
    if (step < 6) {
      step += 1;
      render();
      return;
    }
    try {
      finish();
    } catch {
      say('Não foi possível guardar as respostas neste dispositivo.', 'error');
    }
  });

  const root = doc.getElementById('onboarding-root') ?? doc.body;
  root.replaceChildren(h('div', { class: 'wizard-shell' }, sidebar, mainColumn));
  render();
  return { answers, step: () => step };
}

// Every element the access page drives, found once at start; a missing one stops the page.
export const VIEW_NAMES = ['resume', 'login', 'signup', 'reset'] as const;
export type ViewName = (typeof VIEW_NAMES)[number];

export interface AccessElements {
  status: HTMLElement;
  views: Record<ViewName, HTMLElement>;
  resumeInitial: HTMLElement;
  resumeEmail: HTMLElement;
  resumeContinue: HTMLButtonElement;
  resumeOther: HTMLButtonElement;
  googleButtons: HTMLButtonElement[];
  signInForm: HTMLFormElement;
  email: HTMLInputElement;
  password: HTMLInputElement;
  togglePassword: HTMLButtonElement;
  rememberMe: HTMLInputElement;
  goReset: HTMLButtonElement;
  signIn: HTMLButtonElement;
  goSignup: HTMLButtonElement;
  signUpForm: HTMLFormElement;
  signupEmail: HTMLInputElement;
  signupPassword: HTMLInputElement;
  toggleSignupPassword: HTMLButtonElement;
  signUp: HTMLButtonElement;
  goLogin: HTMLButtonElement;
  resetForm: HTMLFormElement;
  resetEmail: HTMLInputElement;
  resetSubmit: HTMLButtonElement;
  backLogin: HTMLButtonElement;
  updateCard: HTMLElement;
  updateDetail: HTMLElement;
  updateInstall: HTMLButtonElement;
  connectionDetails: HTMLElement;
  connectionUrl: HTMLInputElement;
  connectionTest: HTMLButtonElement;
  connectionSave: HTMLButtonElement;
  connectionReset: HTMLButtonElement;
  connectionStatus: HTMLElement;
  buildLabel: HTMLElement;
}

function byId<T extends HTMLElement>(doc: Document, id: string): T {
  const element = doc.getElementById(id);
  if (element === null) throw new Error(`missing element #${id}`);
  return element as T;
}

function view(doc: Document, name: ViewName): HTMLElement {
  const selector = `[data-view="${name}"]`;
  const element = doc.querySelector<HTMLElement>(selector);
  if (element === null) throw new Error(`missing element ${selector}`);
  return element;
}

export function findAccessElements(doc: Document): AccessElements {
  const views = Object.fromEntries(VIEW_NAMES.map((name) => [name, view(doc, name)])) as Record<ViewName, HTMLElement>;
  return {
    status: byId(doc, 'access-status'),
    views,
    resumeInitial: byId(doc, 'resume-initial'),
    resumeEmail: byId(doc, 'resume-email'),
    resumeContinue: byId(doc, 'resume-continue'),
    resumeOther: byId(doc, 'resume-other'),
    googleButtons: [byId(doc, 'google-sign-in'), byId(doc, 'google-sign-up')],
    signInForm: byId(doc, 'sign-in-form'),
    email: byId(doc, 'email'),
    password: byId(doc, 'password'),
    togglePassword: byId(doc, 'toggle-password'),
    rememberMe: byId(doc, 'remember-me'),
    goReset: byId(doc, 'go-reset'),
    signIn: byId(doc, 'sign-in'),
    goSignup: byId(doc, 'go-signup'),
    signUpForm: byId(doc, 'sign-up-form'),
    signupEmail: byId(doc, 'signup-email'),
    signupPassword: byId(doc, 'signup-password'),
    toggleSignupPassword: byId(doc, 'toggle-signup-password'),
    signUp: byId(doc, 'sign-up'),
    goLogin: byId(doc, 'go-login'),
    resetForm: byId(doc, 'reset-form'),
    resetEmail: byId(doc, 'reset-email'),
    resetSubmit: byId(doc, 'reset-submit'),
    backLogin: byId(doc, 'back-login'),
    updateCard: byId(doc, 'update-card'),
    updateDetail: byId(doc, 'update-detail'),
    updateInstall: byId(doc, 'update-install'),
    connectionDetails: byId(doc, 'connection-details'),
    connectionUrl: byId(doc, 'connection-url'),
    connectionTest: byId(doc, 'connection-test'),
    connectionSave: byId(doc, 'connection-save'),
    connectionReset: byId(doc, 'connection-reset'),
    connectionStatus: byId(doc, 'connection-status'),
    buildLabel: byId(doc, 'build-label'),
  };
}

// Firebase Authentication failures as the Portuguese texts the access page shows.
const AUTH_ERROR_TEXTS: ReadonlyArray<readonly [readonly string[], string]> = [
  [
    ['auth/invalid-credential', 'auth/wrong-password', 'auth/user-not-found'],
    'Não foi possível autenticar. Confira o e-mail e a senha.',
  ],
  [['auth/invalid-email'], 'Confira o e-mail informado.'],
  [['auth/email-already-in-use'], 'Já existe uma conta com este e-mail — volte e entre com ela.'],
  [['auth/weak-password'], 'A senha precisa de pelo menos 6 caracteres.'],
  [['auth/too-many-requests'], 'Muitas tentativas seguidas. Aguarde um pouco e tente de novo.'],
  [['auth/network-request-failed'], 'Sem resposta do Firebase. Verifique a conexão e tente de novo.'],
];

function errorCode(error: unknown): string {
  if (typeof error !== 'object' || error === null || !('code' in error)) return '';
  return String((error as { code: unknown }).code);
}

/** The text of the first row whose prefix begins the error's code, else the caller's fallback. */
export function authErrorText(error: unknown, fallback: string): string {
  const code = errorCode(error);
  if (code === '') return fallback;
  for (const [prefixes, text] of AUTH_ERROR_TEXTS) {
    if (prefixes.some((prefix) => code.startsWith(prefix))) return text;
  }
  return fallback;
}

// Drives the relay's sign-in page in Debian's Chromium with a stand-in for the Firebase SDK.
//   node relay_page_driver.mjs PORT SCENARIO
// SCENARIO: success | google-error | no-sdk | refused. Prints one JSON line: the final status
// text, the custom parameters given to the Google provider and the configuration the SDK got.
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const [port, scenario] = process.argv.slice(2);
const finalTexts = [
  'Tudo certo. Pode voltar ao Norvalesk.',
  'Não foi possível completar a entrada. Volte ao Norvalesk e tente de novo.',
  'A entrada com Google não completou neste navegador. Volte ao Norvalesk e use e-mail e senha — nada foi bloqueado.',
];

const appModule = `
export function initializeApp(config) {
  sessionStorage.setItem('stub.config', JSON.stringify(config));
  return { config };
}`;

// The redirect is played by reloading the page, as Google sends the browser back to it.
const authModule = `
export function getAuth(app) { return { app }; }
export class GoogleAuthProvider {
  setCustomParameters(parameters) { this.parameters = parameters; }
  static credentialFromResult(result) { return result.credential; }
}
export async function getRedirectResult() {
  if (${JSON.stringify(scenario)} === 'google-error')
    throw Object.assign(new Error('Firebase: network failed'), { code: 'auth/network-request-failed' });
  if (sessionStorage.getItem('stub.redirected') !== '1') return null;
  return {
    user: { getIdToken: async () => 'firebase-session-token' },
    credential: { idToken: 'google-credential-id-token' },
  };
}
export async function signInWithRedirect(auth, provider) {
  sessionStorage.setItem('stub.redirected', '1');
  sessionStorage.setItem('stub.parameters', JSON.stringify(provider.parameters));
  location.reload();
  await new Promise(() => {});
}`;

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
let exitCode = 0;
try {
  const page = await browser.newPage();
  await page.route('https://www.gstatic.com/firebasejs/12.11.0/*', (route) => {
    if (scenario === 'no-sdk') return route.abort('internetdisconnected');
    const body = route.request().url().endsWith('/firebase-app.js') ? appModule : authModule;
    return route.fulfill({ status: 200, contentType: 'text/javascript', body });
  });
  if (scenario === 'refused') {
    await page.route('**/relay', (route) => route.fulfill({ status: 403, body: '' }));
  }
  await page.goto(`http://localhost:${port}/`);
  await page.waitForFunction(
    (texts) => texts.includes(document.getElementById('msg')?.textContent),
    finalTexts,
    { timeout: 20000 },
  );
  const result = await page.evaluate(() => ({
    msg: document.getElementById('msg').textContent,
    title: document.title,
    parameters: JSON.parse(sessionStorage.getItem('stub.parameters') ?? 'null'),
    config: JSON.parse(sessionStorage.getItem('stub.config') ?? 'null'),
  }));
  process.stdout.write(JSON.stringify(result) + '\n');
} catch (error) {
  process.stderr.write(`${error?.stack ?? error}\n`);
  exitCode = 1;
} finally {
  await browser.close();
}
process.exit(exitCode);

// Password fields that the focus check must find however they come about, in the real
// application and windows of our own: a GTK entry that hides its text once it holds 3
// characters, a password entry below a list of 4,200 labels, and a WebKitGTK page whose
// password input holds focus. Nothing may reach a password field: at most one batch of keys
// after an entry turns secure, nothing in later requests. This file plays the service
// (tests/service/desktop-channel.mjs). Needs --wm --dbus, NORVALESK_GTK_FIXTURE and
// NORVALESK_WEBKIT_FIXTURE.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { eventually } from './lib/app.mjs';
import { Fixture } from './lib/gtk_fixture.mjs';
import { toolSession, typedCount } from './lib/tool_peer.mjs';

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Keys go out in batches of this many, each checked before it is posted.
const KEYS_PER_BATCH = 16;

const desktop = toolSession();

async function grantAndRaise(window) {
  const granted = await desktop.tools.ask('session.update', { scope: { window_ids: [window.window_id] } });
  assert.equal(granted.answer.ok, true, granted.text);
  await desktop.tools.ask('window.list');
  const raised = await desktop.tools.ask('window.focus', { window_id: window.window_id });
  assert.equal(raised.answer.ok, true, raised.text);
  await settle(300);
}

// The key actions that would reach whatever has focus, through one reference.
const keyActions = (ref) => [
  ['keyboard.type', { element_ref: ref, text: 'segredo' }],
  ['keyboard.key', { element_ref: ref, key: 'a' }],
  ['keyboard.key', { element_ref: ref, key: 'v', command: true }],
];

async function refusedAsCredential(ref, what) {
  for (const [tool, args] of keyActions(ref)) {
    const { answer, text } = await desktop.tools.ask(tool, args);
    assert.equal(answer.ok, false, `${tool} ${what}: ${text}`);
    assert.equal(answer.error.code, 'credential_field', `${tool} ${what}: ${text}`);
  }
}

test('an entry that turns into a password field mid-text gets at most one more batch, and nothing later', async () => {
  const form = new Fixture('Campo que vira senha', 'turns');
  desktop.session.track(form);
  const window = await desktop.tools.windowOf(form);
  await grantAndRaise(window);
  const entry = await desktop.tools.find(window, 'Nome', 'AXTextField');

  const text = 'Usuário e senha digitados no mesmo campo por engano, sessenta.';
  const { answer, text: raw } = await desktop.tools.ask('keyboard.type', { element_ref: entry.element_ref, text });
  assert.equal(answer.ok, false, raw);
  assert.equal(answer.error.code, 'credential_field', raw);
  const typed = typedCount(answer.error.message);
  // The entry turns at 3 characters, inside the first batch: at most one batch more goes in.
  assert.ok(typed <= 2 * KEYS_PER_BATCH, `${typed} characters went in after the entry hid its text`);
  await settle(300);
  const { entry: held, keys } = form.state();
  assert.equal(held, text.slice(0, typed), 'what the answer says was typed is what the field holds');

  await refusedAsCredential(entry.element_ref, 'through the entry');
  await settle(300);
  assert.deepEqual({ entry: form.state().entry, keys: form.state().keys }, { entry: held, keys }, 'no later request reached the field');
});

test('a password entry below 4,200 accessible nodes is found, through a label or the window', async () => {
  const form = new Fixture('Senha sob lista longa', 'deep');
  desktop.session.track(form);
  const window = await desktop.tools.windowOf(form);
  await grantAndRaise(window);
  const keysBefore = form.state().keys;

  // Each search replaces the references of the one before.
  for (const [query, role] of [['Digite a senha', 'AXStaticText'], ['Senha sob lista longa', 'AXWindow']]) {
    await refusedAsCredential((await desktop.tools.find(window, query, role)).element_ref, `through ${role}`);
  }
  await settle(300);
  assert.deepEqual({ password: form.state().password_length, keys: form.state().keys }, { password: 0, keys: keysBefore });
});

test("a web page's password input is found in the page's own tree, by the window's reference and after a Tab", async () => {
  const page = new Fixture('Página com senha', undefined, { program: 'NORVALESK_WEBKIT_FIXTURE' });
  desktop.session.track(page);
  const window = await desktop.tools.windowOf(page);
  await grantAndRaise(window);

  // The page's tree hangs below the web view: its fields get references (each search replaces
  // the references of the one before).
  const password = await desktop.tools.find(window, 'Senha', 'AXSecureTextField');
  const click = await desktop.tools.ask('mouse.click', { element_ref: password.element_ref });
  assert.equal(click.answer.error?.code, 'credential_field', click.text);

  const frame = await desktop.tools.find(window, 'Página com senha', 'AXWindow');
  await refusedAsCredential(frame.element_ref, 'through the window');
  await settle(300);
  assert.equal(page.state().senha_length, 0, 'nothing reached the password input');

  // The coordinate lane hits the page's own elements: never the password input, the name field
  // as the granted window's own.
  const { answer: picture, text: pictureText } = await desktop.tools.ask('screen.capture', { mode: 'pixels', window_id: window.window_id, ask: 'o formulário' });
  assert.equal(picture.ok, true, pictureText.slice(0, 300));
  const pictured = ({ bounds }) => ({
    x: ((bounds.x + bounds.width / 2 - picture.result.bounds.x) * picture.result.width) / picture.result.bounds.width,
    y: ((bounds.y + bounds.height / 2 - picture.result.bounds.y) * picture.result.height) / picture.result.bounds.height,
  });
  // A page that is still being laid out can report its fields' extents late; a refused click posts
  // nothing, so the name field is asked again, from fresh extents, until the page has settled.
  let name;
  let onName;
  await eventually(async () => {
    name = await desktop.tools.find(window, 'Nome', 'AXTextField');
    onName = await desktop.tools.ask('mouse.click', { window_id: window.window_id, ...pictured(name) });
    return onName.answer.ok || onName.answer.error?.code !== 'credential_field';
  }, { what: 'a click on the name field' });
  assert.equal(onName.answer.ok, true, onName.text);
  await eventually(async () => page.state()?.focused === 'nome', { what: 'the click on the name field' });
  const settledPassword = await desktop.tools.find(window, 'Senha', 'AXSecureTextField');
  for (const [tool, args] of [['mouse.click', {}], ['keyboard.type', { text: 'segredo' }]]) {
    const onPassword = await desktop.tools.ask(tool, { window_id: window.window_id, ...pictured(settledPassword), ...args });
    assert.equal(onPassword.answer.error?.code, 'credential_field', `${tool} at the password input: ${onPassword.text}`);
  }
  await settle(300);
  assert.deepEqual({ focused: page.state().focused, senha: page.state().senha_length }, { focused: 'nome', senha: 0 },
    'nothing was posted at the password input');

  // The name field takes text; a Tab in the text moves focus into the password input, and the
  // check before the next key stops there.
  name = await desktop.tools.find(window, 'Nome', 'AXTextField');
  const typedName = await desktop.tools.ask('keyboard.type', { element_ref: name.element_ref, text: 'Ana' });
  assert.equal(typedName.answer.ok, true, typedName.text);
  await eventually(async () => page.state()?.nome === 'Ana', { what: 'the name typed into the page' });
  const tabbed = await desktop.tools.ask('keyboard.type', { element_ref: name.element_ref, text: ' Souza\tsegredo' });
  assert.equal(tabbed.answer.ok, false, tabbed.text);
  assert.equal(tabbed.answer.error.code, 'credential_field', tabbed.text);
  assert.equal(typedCount(tabbed.answer.error.message), ' Souza\t'.length, tabbed.text);
  await settle(300);
  assert.deepEqual({ nome: page.state().nome, senha: page.state().senha_length }, { nome: 'Ana Souza', senha: 0 });
});

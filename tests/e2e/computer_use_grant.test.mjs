// Computer use acts only inside the lawyer's grant, in the real application and real GTK
// windows of our own (tests/fixtures/gtk_fixture) that log every key and click: a focus change
// or a keyboard grab racing a long text, the roads into a password field, a stalled window
// under another one, points off the screen, another window of the same application, a stop
// in the middle of typing and a chord the desktop holds. This file plays the service
// (tests/service/desktop-channel.mjs). Needs --wm --dbus, xdotool and NORVALESK_GTK_FIXTURE.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { after, before, test } from 'node:test';

import { eventually, invoke } from './lib/app.mjs';
import { DesktopSession } from './lib/desktop_session.mjs';
import { Fixture, xdotool } from './lib/gtk_fixture.mjs';

const run = promisify(execFile);
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const LONG_TEXT = 'Petição inicial do processo, com prazos e custas. '.repeat(11).slice(0, 540);
const progress = (message) => Number(message.match(/ (\d+) de (\d+) caracteres foram digitados/)?.[1]);

let session;
let app;
let peer;

before(async () => {
  session = await DesktopSession.start();
  ({ app, peer } = session);
});

after(() => session?.close());

async function ask(tool, args = {}) {
  const { answer, text } = await peer.request(tool, args, { timeoutMs: 30_000 });
  return { answer, text };
}

function fixture(title, form) {
  const started = new Fixture(title, form);
  session.track(started);
  return started;
}

async function windowOf(started, title = started.title) {
  return eventually(async () => {
    if (!started.state()) return false;
    const { answer } = await ask('window.list');
    return answer.ok && answer.result.windows.find((window) => window.title === title && window.available);
  }, { timeoutMs: 15_000, what: `the window «${title}» in window.list` });
}

async function grant(...windows) {
  const { answer, text } = await ask('session.update', { scope: { window_ids: windows.map((window) => window.window_id), vision_frames: 20 } });
  assert.equal(answer.ok, true, text);
  await ask('window.list');
}

async function raise(window) {
  const { answer, text } = await ask('window.focus', { window_id: window.window_id });
  assert.equal(answer.ok, true, text);
  await settle(200);
}

async function find(window, query, role) {
  return eventually(async () => {
    const { answer } = await ask('find_element', { window_id: window.window_id, query });
    return answer.ok && answer.result.refs.find((ref) => ref.role === role);
  }, { timeoutMs: 15_000, what: `${role} «${query}» in window ${window.window_id}` });
}

// Sends a request without waiting for its answer; the answers come back in order.
function send(tool, args) {
  const id = `${tool}-${Math.random().toString(36).slice(2)}`;
  peer.sendText(JSON.stringify({ id, tool, args }));
  return id;
}
async function answerTo(id) {
  const text = await peer.nextText({ timeoutMs: 30_000 });
  const answer = JSON.parse(text);
  assert.equal(answer.id, id, text);
  return answer;
}

const centre = ({ bounds }) => ({ x: bounds.x + bounds.width / 2, y: bounds.y + bounds.height / 2 });
// A screen point as a point of the window's last picture.
const pictured = (picture, point) => ({
  x: ((point.x - picture.bounds.x) * picture.width) / picture.bounds.width,
  y: ((point.y - picture.bounds.y) * picture.height) / picture.bounds.height,
});

async function capture(window) {
  return ask('screen.capture', { mode: 'pixels', window_id: window.window_id, ask: 'o formulário' });
}

test('a long text stops when another client moves the focus away, or a popup takes the keyboard', async () => {
  const granted = fixture('Janela do texto');
  const other = fixture('Outra janela');
  const grantedWindow = await windowOf(granted);
  const otherWindow = await windowOf(other);
  await grant(grantedWindow);
  await raise(grantedWindow);
  const field = await find(grantedWindow, 'Nome', 'AXTextField');

  // Another client activates the other window 80 ms into the typing.
  const typing = send('keyboard.type', { element_ref: field.element_ref, text: LONG_TEXT });
  await settle(80);
  await xdotool('windowactivate', otherWindow.window_id);
  const moved = await answerTo(typing);
  assert.equal(moved.ok, false, JSON.stringify(moved));
  assert.equal(moved.error.code, 'forbidden_target', moved.error.message);
  const typed = progress(moved.error.message);
  assert.ok(typed < LONG_TEXT.length, moved.error.message);
  await settle(500);
  assert.equal(other.state().keys, 0, 'no key reached the other window');
  assert.equal(other.state().entry, '');
  assert.equal(granted.state().entry, LONG_TEXT.slice(0, typed), 'what the answer says was typed is what the field holds');

  // An unmanaged popup of another application grabs the keyboard while the text is typed.
  await raise(grantedWindow);
  await ask('keyboard.key', { element_ref: field.element_ref, key: 'a', command: true });
  const typingAgain = send('keyboard.type', { element_ref: field.element_ref, text: LONG_TEXT });
  await settle(60);
  const popup = fixture('Menu de outro app', 'popup');
  const taken = await answerTo(typingAgain);
  assert.equal(taken.ok, false, JSON.stringify(taken));
  assert.equal(taken.error.code, 'forbidden_target', taken.error.message);
  assert.match(taken.error.message, /Outro programa tomou o teclado/);
  await settle(500);
  assert.equal(popup.state()?.keys ?? 0, 0, 'no key reached the popup');
  await popup.close();
});

test('no road leads keys or clicks into a password field', async () => {
  const form = fixture('Formulário com senha');
  const window = await windowOf(form);
  await grant(window);
  await raise(window);

  // The password field has focus; keys aimed at the label beside it, at a group or at the window would land there.
  const password = await find(window, 'Senha', 'AXSecureTextField');
  assert.equal((await ask('mouse.move', { element_ref: password.element_ref })).answer.ok, true);
  await xdotool('mousemove', Math.round(centre(password).x), Math.round(centre(password).y), 'click', 1);
  await settle(300);
  const label = await find(window, 'Digite a senha', 'AXStaticText');
  for (const [tool, args] of [
    ['keyboard.type', { element_ref: label.element_ref, text: 'segredo' }],
    ['keyboard.key', { element_ref: label.element_ref, key: 'return' }],
  ]) {
    const { answer, text } = await ask(tool, args);
    assert.equal(answer.ok, false, `${tool}: ${text}`);
    assert.equal(answer.error.code, 'credential_field', `${tool}: ${text}`);
  }
  const frame = await find(window, 'Formulário com senha', 'AXWindow');
  const byWindow = await ask('keyboard.type', { element_ref: frame.element_ref, text: 'segredo' });
  assert.equal(byWindow.answer.error?.code, 'credential_field', byWindow.text);

  // The coordinate lane: a click on the label, then typing at that point.
  const { answer: picture, text } = await capture(window);
  assert.equal(picture.ok, true, text.slice(0, 300));
  const onLabel = pictured(picture.result, centre(await find(window, 'Digite a senha', 'AXStaticText')));
  const click = await ask('mouse.click', { window_id: window.window_id, ...onLabel });
  assert.equal(click.answer.error?.code, 'credential_field', `the click left the focus in the password field: ${click.text}`);
  const typedAtPoint = await ask('keyboard.type', { window_id: window.window_id, ...onLabel, text: 'segredo' });
  assert.equal(typedAtPoint.answer.ok, false, typedAtPoint.text);
  assert.equal(form.state().password_length, 0, 'the password field got nothing');

  // References of a window whose content the application rebuilt.
  const refs = await eventually(async () => {
    const { answer } = await ask('find_element', { window_id: window.window_id, query: 'n' });
    const entry = answer.ok && answer.result.refs.find((ref) => ref.role === 'AXTextField');
    const button = answer.ok && answer.result.refs.find((ref) => ref.role === 'AXButton' && ref.title === 'Enviar');
    return entry && button && { entry, button };
  }, { what: 'the entry and the button in one search' });
  form.signal('SIGUSR1');
  await eventually(async () => form.state()?.entry === '' && form.state().erased === 0, { what: 'the rebuilt window' });
  await settle(500);
  const stale = await ask('keyboard.type', { element_ref: refs.entry.element_ref, text: 'segredo' });
  assert.equal(stale.answer.ok, false, stale.text);
  assert.ok(['target_gone', 'credential_field'].includes(stale.answer.error.code), stale.text);
  const staleClick = await ask('mouse.click', { element_ref: refs.button.element_ref });
  assert.equal(staleClick.answer.error?.code, 'target_gone', staleClick.text);
  await settle(300);
  assert.deepEqual({ password: form.state().password_length, erased: form.state().erased }, { password: 0, erased: 0 });
});

test('a stalled window under a red one is never pictured with the red pixels', async () => {
  const stalled = fixture('Janela parada');
  const stalledWindow = await windowOf(stalled);
  await grant(stalledWindow);
  stalled.signal('SIGSTOP');
  const cover = fixture('Cobertura vermelha', 'cover');
  const coverWindow = await windowOf(cover);
  await xdotool('windowsize', coverWindow.window_id, 600, 500);
  await xdotool('windowmove', coverWindow.window_id, Math.round(stalledWindow.bounds.x) - 50, Math.round(stalledWindow.bounds.y) - 50);
  await xdotool('windowactivate', coverWindow.window_id);
  await settle(800);

  const { answer, text } = await capture(stalledWindow);
  if (answer.ok) {
    const jpeg = path.join(process.env.NORVALESK_TEST_RUN, 'stalled.jpg');
    writeFileSync(jpeg, Buffer.from(answer.result.data_url.split(',')[1], 'base64'));
    // The share of strongly red pixels.
    const { stdout } = await run('convert', [jpeg, '-fx', 'r>0.8 && g<0.3 && b<0.3 ? 1 : 0', '-format', '%[fx:mean]', 'info:']);
    assert.ok(Number(stdout) < 0.01, `${(Number(stdout) * 100).toFixed(1)} % of the picture is the covering window's red`);
  } else {
    assert.equal(answer.error.code, 'capture_unavailable', text);
  }

  // Once the application paints again, its own pixels are pictured.
  stalled.signal('SIGCONT');
  const resumed = await eventually(async () => {
    const { answer: again } = await capture(stalledWindow);
    return again.ok && again;
  }, { timeoutMs: 10_000, what: 'a capture once the application runs again' });
  assert.equal(resumed.result.window_id, stalledWindow.window_id);
  await cover.close();
});

test('points off the screen and points on another window of the same application are refused', async () => {
  const granted = fixture('Fora da tela');
  const grantedWindow = await windowOf(granted);
  const edge = fixture('Na borda');
  const edgeWindow = await windowOf(edge);
  await grant(grantedWindow);
  await raise(grantedWindow);
  await xdotool('windowmove', grantedWindow.window_id, -360, 300);
  await xdotool('windowmove', edgeWindow.window_id, 0, 250);
  await xdotool('windowactivate', edgeWindow.window_id);
  await settle(800);
  const moved = await windowOf(granted);
  assert.ok(moved.bounds.x < -100, JSON.stringify(moved.bounds));

  const { answer: picture, text } = await capture(moved);
  assert.equal(picture.ok, true, text.slice(0, 300));
  const offScreen = pictured(picture.result, { x: moved.bounds.x + 40, y: moved.bounds.y + moved.bounds.height / 2 });
  const pointClick = await ask('mouse.click', { window_id: moved.window_id, ...offScreen });
  assert.equal(pointClick.answer.error?.code, 'outside_scope', pointClick.text);
  const button = await find(moved, 'Enviar', 'AXButton');
  assert.ok(centre(button).x < 0, JSON.stringify(button.bounds));
  const elementClick = await ask('mouse.click', { element_ref: button.element_ref });
  assert.equal(elementClick.answer.error?.code, 'outside_scope', elementClick.text);
  await settle(300);
  assert.equal(edge.state().clicks, 0);
  assert.ok(!readFileSync(`${edge.stateFile}.events`, { encoding: 'utf8', flag: 'a+' }).includes(' press '), 'no press reached the window at the edge');

  // Two windows of one application: only "Duas" is granted, "Duas B" lies over it.
  const two = fixture('Duas', 'two');
  const first = await windowOf(two, 'Duas');
  const second = await windowOf(two, 'Duas B');
  await grant(first);
  await raise(first);
  const { answer: firstPicture, text: firstText } = await capture(first);
  assert.equal(firstPicture.ok, true, firstText.slice(0, 300));
  await xdotool('windowmove', second.window_id, Math.round(first.bounds.x), Math.round(first.bounds.y));
  await xdotool('windowactivate', second.window_id);
  await settle(800);
  const onB = pictured(firstPicture.result, { x: first.bounds.x + first.bounds.width / 2, y: first.bounds.y + first.bounds.height / 2 });
  for (const args of [{ ...onB }, { ...onB, text: 'texto' }]) {
    const tool = args.text ? 'keyboard.type' : 'mouse.click';
    const { answer, text: answerText } = await ask(tool, { window_id: first.window_id, ...args });
    assert.equal(answer.error?.code, 'forbidden_target', `${tool}: ${answerText}`);
  }
  await settle(300);
  assert.deepEqual({ clicks: two.state().clicks_b, entry: two.state().entry_b }, { clicks: 0, entry: '' }, 'nothing reached «Duas B»');
});

test('a stop, or the lawyer stopping the channel, ends a typing in the middle', async () => {
  const target = fixture('Digitação interrompida');
  const window = await windowOf(target);
  await grant(window);
  await raise(window);
  const field = await find(window, 'Nome', 'AXTextField');

  const typing = send('keyboard.type', { element_ref: field.element_ref, text: LONG_TEXT });
  await settle(150);
  const stop = send('session.stop', {});
  const asked = Date.now();
  const stopped = await answerTo(typing);
  const took = Date.now() - asked;
  assert.equal(stopped.ok, false, JSON.stringify(stopped));
  assert.equal(stopped.error.code, 'forbidden_target', stopped.error.message);
  const typed = progress(stopped.error.message);
  assert.ok(typed < LONG_TEXT.length, stopped.error.message);
  assert.ok(took < 400, `the typing answered ${took} ms after the stop`);
  assert.deepEqual((await answerTo(stop)).result, { session: 'stopped' });
  await settle(300);
  assert.equal(target.state().entry, LONG_TEXT.slice(0, typed));

  // The lawyer's own stop from the page.
  await grant(await windowOf(target));
  await raise(window);
  const again = await find(window, 'Nome', 'AXTextField');
  await ask('keyboard.key', { element_ref: again.element_ref, key: 'a', command: true });
  send('keyboard.type', { element_ref: again.element_ref, text: LONG_TEXT });
  await settle(150);
  assert.deepEqual(await invoke(app.session, 'computer_channel_stop', {}), { ok: true, value: null });
  await settle(1000);
  const length = target.state().entry.length;
  assert.ok(length < LONG_TEXT.length, `${length} characters landed after the stop`);
  await settle(500);
  assert.equal(target.state().entry.length, length, 'nothing more was typed');
  // A new channel for the tests after this one.
  peer = await session.openChannel();
});

test('a chord another program holds as a global shortcut is never pressed', async () => {
  const target = fixture('Atalho do desktop');
  const window = await windowOf(target);
  await grant(window);
  await raise(window);
  const field = await find(window, 'Nome', 'AXTextField');
  const holder = spawn('/usr/bin/python3', [path.join(import.meta.dirname, 'lib', 'hold_grab.py'), 'Escape', 'control'], { stdio: ['pipe', 'pipe', 'inherit'] });
  try {
    const [line] = await once(holder.stdout, 'data');
    assert.equal(String(line).trim(), 'held');
    const keysBefore = target.state().keys;
    const { answer, text } = await ask('keyboard.key', { element_ref: field.element_ref, key: 'escape', command: true });
    assert.equal(answer.ok, false, text);
    assert.equal(answer.error.code, 'forbidden_target');
    assert.match(answer.error.message, /^A combinação Ctrl\+Escape pertence à área de trabalho/);
    const plain = await ask('keyboard.key', { element_ref: field.element_ref, key: 'escape' });
    assert.equal(plain.answer.ok, true, plain.text);
    await settle(300);
    assert.equal(target.state().keys, keysBefore + 1, 'only the plain Escape reached the window');
  } finally {
    holder.stdin.end();
    await once(holder, 'exit');
  }
});

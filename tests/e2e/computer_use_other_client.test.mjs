// Windows another X client puts inside the granted window (a child window, a window reparented
// into it, an XEmbed plug) are no part of the grant: a picture leaves them out, no click lands
// in them, and typing stops once the focus goes to one, or at once when one is a plug. Real GTK windows of our own and a plain-Xlib other
// client that logs every press (tests/fixtures). This file plays the service. Needs --wm --dbus,
// NORVALESK_GTK_FIXTURE, NORVALESK_OTHER_CLIENT and ImageMagick's convert.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { eventually } from './lib/app.mjs';
import { useGrantDriver, centre, pictured, settle } from './lib/grant_driver.mjs';

const LONG_TEXT = 'Contestação com documentos anexos e pedido de prazo. '.repeat(4);
const insideOther = /que outro programa pôs dentro da janela concedida/;

const run = useGrantDriver();

// Where an element lies inside its window, in the window's own coordinates.
const inWindow = (window, ref) => [
  Math.round(ref.bounds.x - window.bounds.x),
  Math.round(ref.bounds.y - window.bounds.y),
  Math.round(ref.bounds.width),
  Math.round(ref.bounds.height),
];

test("another client's windows inside the granted one are not pictured, clicked or typed into", async () => {
  const { driver } = run;
  const granted = driver.fixture('Janela com filho alheio');
  const window = await driver.windowOf(granted);
  await driver.grant(window);
  await driver.raise(window);
  // Each search replaces the references of the one before: the field's is read again later.
  const fieldPlace = await driver.find(window, 'Nome', 'AXTextField');
  const button = await driver.find(window, 'Enviar', 'AXButton');

  // A red child window of another client over the button.
  const child = driver.otherClient('child', window.window_id, ...inWindow(window, button));
  await child.ready();
  await settle(300);

  const picture = await driver.capture(window);
  const red = await driver.redShare(picture, 'other-child');
  assert.ok(red < 0.002, `${(red * 100).toFixed(1)} % of the picture is the other client's red`);

  const clicksBefore = granted.state().clicks;
  const attempts = [
    ['by reference', { element_ref: button.element_ref }],
    ['at its point', { window_id: window.window_id, ...pictured(picture, centre(button)) }],
    ['double, at its point', { window_id: window.window_id, ...pictured(picture, centre(button)), double: true }],
  ];
  for (const [what, args] of attempts) {
    const { answer, text } = await driver.ask('mouse.click', args);
    assert.equal(answer.ok, false, `${what}: ${text}`);
    assert.equal(answer.error.code, 'forbidden_target', `${what}: ${text}`);
    assert.match(answer.error.message, insideOther, what);
  }

  // A window made elsewhere and reparented into the granted one, over the field.
  const adopted = driver.otherClient('reparent', window.window_id, ...inWindow(window, fieldPlace));
  await adopted.ready();
  await settle(300);
  const onField = await driver.ask('mouse.click', { window_id: window.window_id, ...pictured(picture, centre(fieldPlace)) });
  assert.equal(onField.answer.error?.code, 'forbidden_target', onField.text);
  assert.match(onField.answer.error.message, insideOther);
  await settle(300);
  assert.deepEqual(child.presses(), [], 'no press reached the child window');
  assert.deepEqual(adopted.presses(), [], 'no press reached the reparented window');
  assert.equal(granted.state().clicks, clicksBefore, 'nor did the button behind it see one');
  await adopted.close();
  const field = await driver.find(window, 'Nome', 'AXTextField');

  // The child takes the keyboard focus while a long text is typed into the field.
  const typing = driver.ask('keyboard.type', { element_ref: field.element_ref, text: LONG_TEXT });
  child.signal('SIGUSR1');
  const { answer, text } = await typing;
  assert.equal(answer.ok, false, text);
  assert.equal(answer.error.code, 'forbidden_target', text);
  assert.match(answer.error.message, /O foco do teclado foi para a janela \d+, que outro programa pôs dentro da janela concedida/);
  await settle(300);
  assert.deepEqual(child.keys(), [], 'no key reached the child window');
  const typed = Number(answer.error.message.match(/ (\d+) de (\d+) caracteres foram digitados/)?.[1] ?? 0);
  assert.equal(granted.state().entry, LONG_TEXT.slice(0, typed), 'the field holds what the answer says was typed');
  await child.close(); // it would go on taking the focus from the windows of the next test
});

// An XEmbed embedder keeps the X focus on its own window and sends the keys on to the plug, so
// no focus check sees where they go: a plug of another client refuses the keys at once.
test("typing refuses a granted window that embeds another client's plug", async () => {
  const { driver } = run;
  const granted = driver.fixture('Janela com encaixe alheio', 'socket');
  const window = await driver.windowOf(granted);
  await driver.grant(window);
  await driver.raise(window);
  const plug = driver.otherClient('plug', granted.state().socket, 0, 0, 160, 40);
  const plugId = await plug.ready();
  await eventually(() => granted.state()?.embedded, { timeoutMs: 10_000, what: 'the plug in the socket' });
  await settle(300);

  const embedded = new RegExp(`contém a janela ${plugId}, que outro programa embutiu nela \\(XEmbed\\)`);
  const refused = async (tool, args, progress, what) => {
    const { answer, text } = await driver.ask(tool, args);
    assert.equal(answer.ok, false, `${what}, ${tool}: ${text}`);
    assert.equal(answer.error.code, 'forbidden_target', `${what}, ${tool}: ${text}`);
    assert.match(answer.error.message, embedded, `${what}, ${tool}`);
    assert.match(answer.error.message, progress, `${what}, ${tool}`);
  };
  const typedNone = / 0 de \d+ caracteres foram digitados/;
  const noKey = /Nenhuma tecla é postada\./;

  // The entry has the focus; the window sends each key on to the plug as well.
  const field = await driver.find(window, 'Nome', 'AXTextField');
  await refused('keyboard.type', { element_ref: field.element_ref, text: LONG_TEXT }, typedNone, 'the entry focused');
  await refused('keyboard.key', { element_ref: field.element_ref, key: 'a' }, noKey, 'the entry focused');

  // The socket has the focus: GtkSocket itself hands the plug every key.
  granted.signal('SIGUSR2');
  await eventually(() => granted.state()?.socket_focused, { timeoutMs: 10_000, what: 'the socket focused' });
  const frame = await driver.find(window, 'Janela com encaixe alheio', 'AXWindow');
  await refused('keyboard.type', { element_ref: frame.element_ref, text: LONG_TEXT }, typedNone, 'the socket focused');
  await refused('keyboard.key', { element_ref: frame.element_ref, key: 'a' }, noKey, 'the socket focused');

  await settle(300);
  assert.deepEqual(plug.keys(), [], 'no key reached the plug');
  assert.deepEqual({ entry: granted.state().entry, keys: granted.state().keys }, { entry: '', keys: 0 }, 'nor the window');
});

// Keys another X client holds with a passive grab (core or XInput 2, with any modifiers) would
// go to that client, not to the granted window: every key an action will press, its modifiers
// included, is checked before the first of them, and a held one refuses the whole action. Real
// GTK windows of our own and a plain-Xlib other client that logs every key it gets
// (tests/fixtures). This file plays the service. Needs --wm --dbus, NORVALESK_GTK_FIXTURE and
// NORVALESK_OTHER_CLIENT.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { eventually } from './lib/app.mjs';
import { useGrantDriver, settle } from './lib/grant_driver.mjs';

const keyHeld = (key, window, rest) =>
  `A tecla ${key} pertence a outro programa, que a reservou (atalho global ou captura da tecla): ela iria para ele, não para a janela concedida ${window}.${rest}`;
const chordHeld = (chord, window) =>
  `A combinação ${chord} pertence à área de trabalho: outro programa a reservou como atalho global, e ela agiria fora da janela concedida ${window}. Nenhuma tecla é postada.`;
const noneTyped = (total) => ` 0 de ${total} caracteres foram digitados; nada mais é postado.`;

const run = useGrantDriver();

test('a key another client grabs refuses the whole action before any key is pressed', async () => {
  const { driver } = run;
  const granted = driver.fixture('Janela das teclas');
  const window = await driver.windowOf(granted);
  const W = window.window_id;
  await driver.grant(window);
  await driver.raise(window);
  const field = await driver.find(window, 'Nome', 'AXTextField');

  const chord = { key: 'escape', command: true };
  const cases = [
    ['an XInput 2 grab of Ctrl+Escape', ['xi2', 'Escape', 'control'], 'keyboard.key', chord, chordHeld('Ctrl+Escape', W)],
    ['an XInput 2 grab of Escape with any modifier', ['xi2', 'Escape', 'any'], 'keyboard.key', chord, chordHeld('Ctrl+Escape', W)],
    ['a core grab of Control_L with any modifier', ['core', 'Control_L', 'any'], 'keyboard.key', chord, keyHeld('Control_L', W, ' Nenhuma tecla é postada.')],
    ['a core grab of n', ['core', 'n'], 'keyboard.type', { text: 'ele entende' }, keyHeld('n', W, noneTyped(11))],
    ['a core grab of Tab', ['core', 'Tab'], 'keyboard.type', { text: 'a\tb' }, keyHeld('Tab', W, noneTyped(3))],
    ['an XInput 2 grab of e', ['xi2', 'e'], 'keyboard.type', { text: 'ele entende' }, keyHeld('e', W, noneTyped(11))],
    ['a core grab of Shift_L with any modifier', ['core', 'Shift_L', 'any'], 'keyboard.type', { text: 'Ele' }, keyHeld('Shift_L', W, noneTyped(3))],
  ];
  for (const [what, grab, tool, args, message] of cases) {
    const grabber = driver.otherClient('grab', ...grab);
    await grabber.ready();
    const entry = granted.state().entry;
    const { answer, text } = await driver.ask(tool, { element_ref: field.element_ref, ...args });
    assert.equal(answer.ok, false, `${what}: ${text}`);
    assert.deepEqual(answer.error, { code: 'forbidden_target', message }, what);
    await settle(300);
    assert.deepEqual(grabber.keys(), [], `${what}: no key reached the grabbing client`);
    assert.equal(granted.state().entry, entry, `${what}: nothing of the action reached the field`);
    await grabber.close();
  }

  // With no grab held, the same text goes in whole.
  const { answer, text } = await driver.ask('keyboard.type', { element_ref: field.element_ref, text: 'ele entende' });
  assert.equal(answer.ok, true, text);
  await eventually(() => granted.state().entry === 'ele entende', { what: 'the whole text in the field' });
});
